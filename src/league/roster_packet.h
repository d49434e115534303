#pragma once
// A roster packet: the league coordinator's roster, signed with the
// coordinator's key, with a version that only grows. Text, one item a line
// ended by LF:
//   Rattle-Bones league roster 1
//   League 7
//   Version 2026122443200
//   Lines 3
//   ...the roster file's lines, as the coordinator wrote them...
//   Signature <128 hex digits>          (over every byte before this line)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/keys.h"

namespace rb::league {

constexpr size_t kMaxRosterLines = 2000;
inline constexpr std::string_view kRosterMagic = "Rattle-Bones league roster 1";

struct RosterPacket {
  int league = 0;
  int64_t version = 0;
  std::vector<std::string> lines;  // no control byte but tabs
  bool operator==(const RosterPacket&) const = default;
};

// Whether the bytes claim to be a roster packet (its first line).
bool is_roster_packet(std::string_view bytes);

std::string roster_packet_body(const RosterPacket& p);
std::string encode_roster_packet(const RosterPacket& p, const KeyPair& key);

struct ParsedRoster {
  RosterPacket packet;
  std::string body;
  std::string signature;  // 64 bytes
};
struct RosterParseResult {
  std::optional<ParsedRoster> ok;
  std::string why;
};
// Reads a roster packet without trusting it; the roster's own lines are
// checked by parse_roster once the signature holds.
RosterParseResult parse_roster_packet(std::string_view bytes);

// The roster file a board keeps from a roster packet: a first comment line
// naming the version, then the coordinator's lines.
std::string roster_file_text(const RosterPacket& p);
// The version named by such a first line; 0 for a roster written by hand.
int64_t roster_file_version(std::string_view text);

// "ROSTER_<version>.rbl": no board ID holds "_", so no board packet's name.
std::string roster_packet_name(int64_t version);

}  // namespace rb::league
