// RATLBONE.LGE and the roster from arbitrary bytes: each reader refuses the
// text with a LeagueError or gives values within their bounds.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "league/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    const rb::league::Settings s = rb::league::parse_settings(bytes, "/door");
    if (s.league < 1 || s.league > rb::league::kMaxLeague) __builtin_trap();
    if (rb::league::board_id(s.board_id) != s.board_id) __builtin_trap();
    if (s.outbound.empty() || s.inbound.empty() || s.roster.empty()) __builtin_trap();
    if (s.name.size() > rb::league::kMaxLeagueName) __builtin_trap();
    for (char c : s.name)
      if (static_cast<unsigned char>(c) < 32 || c == 127) __builtin_trap();
  } catch (const rb::league::LeagueError&) {
  }
  try {
    const rb::league::Roster r = rb::league::parse_roster(bytes);
    std::set<rb::league::PublicKey> keys;
    for (const auto& [id, e] : r) {
      if (rb::league::board_id(id) != id) __builtin_trap();
      if (e.name.empty() || e.name.size() > rb::league::kMaxBoardName) __builtin_trap();
      for (char c : e.name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) __builtin_trap();
      if (!keys.insert(e.key).second) __builtin_trap();  // one key speaks for one board
    }
  } catch (const rb::league::LeagueError&) {
  }
  return 0;
}
