// League packets from arbitrary bytes, as they arrive from another board:
// the reader never reads past the buffer, and whatever it accepts writes
// back to the same signed body and passes its own checks again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "league/keys.h"
#include "league/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const rb::league::ParseResult r = rb::league::parse_packet(bytes);
  if (!r.ok) return 0;
  const rb::league::Packet& p = r.ok->packet;
  if (p.players.size() > rb::league::kMaxPlayers || !rb::league::valid_month(p.month)) __builtin_trap();
  for (const auto& s : p.players) {
    if (s.name.empty() || s.name.size() > rb::league::kMaxPlayerName || s.score <= 0) __builtin_trap();
    for (char c : s.name)
      if (static_cast<unsigned char>(c) < 32 || c == 127) __builtin_trap();
  }
  // Names are cleaned on the way in, so the body may differ from the bytes
  // only there; a body written from the packet reads back the same.
  const std::string body = rb::league::packet_body(p);
  const rb::league::ParseResult again =
      rb::league::parse_packet(body + "Signature " + std::string(128, '0') + "\n");
  if (!again.ok || !(again.ok->packet == p)) __builtin_trap();
  rb::league::PublicKey key{};
  (void)rb::league::verify(key, r.ok->body, r.ok->signature);
  return 0;
}
