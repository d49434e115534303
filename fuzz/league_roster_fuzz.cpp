// Roster packets from arbitrary bytes, as they arrive through the mail: the
// reader never reads past the buffer, and whatever it accepts writes back to
// the same signed body; the roster file kept from it names its version.
#include <cstddef>
#include <cstdint>
#include <string>

#include "league/keys.h"
#include "league/roster_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)rb::league::roster_file_version(bytes);
  const rb::league::RosterParseResult r = rb::league::parse_roster_packet(bytes);
  if (!r.ok) return 0;
  const rb::league::RosterPacket& p = r.ok->packet;
  if (p.lines.size() > rb::league::kMaxRosterLines || p.version < 1) __builtin_trap();
  for (const std::string& l : p.lines)
    for (char c : l)
      if (c == '\n' || c == '\r') __builtin_trap();
  if (rb::league::roster_packet_body(p) != r.ok->body) __builtin_trap();
  if (rb::league::roster_file_version(rb::league::roster_file_text(p)) != p.version) __builtin_trap();
  rb::league::PublicKey key{};
  (void)rb::league::verify(key, r.ok->body, r.ok->signature);
  return 0;
}
