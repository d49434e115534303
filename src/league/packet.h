#pragma once
// A league packet: one board's standings for one month, signed with the
// board's key. Text, one item a line ended by LF:
//   Rattle-Bones league packet 1
//   Board ALPHA
//   League 7
//   Month 2026-12
//   Sequence 2026122443200
//   Players 2
//   Player 1500 500 3 1 JOHN SMITH      (score loans days-played days-won name)
//   ...
//   Signature <128 hex digits>          (over every byte before this line)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/keys.h"
#include "league/signed_text.h"

namespace rb::league {

constexpr size_t kMaxPlayers = 1000;
constexpr size_t kMaxPlayerName = 30;
constexpr int64_t kMaxScore = 922337203685477;  // the player file's largest whole dollars

struct Standing {
  std::string name;     // cleaned, upper case, 1..30 bytes
  int64_t score = 0;    // whole dollars, above 0
  int32_t loans = 0;    // dollars, -32768..32767 as the player file holds them
  int days_played = 0;  // 0..31
  int days_won = 0;     // 0..31
  bool operator==(const Standing&) const = default;
};

struct Packet {
  std::string board;  // upper case ID
  int league = 0;
  std::string month;  // yyyy-mm
  int64_t sequence = 0;
  std::vector<Standing> players;
  bool operator==(const Packet&) const = default;
};

// "yyyy-mm" with a month 01..12 and a year 1900..9999.
bool valid_month(std::string_view month);

// A standing as its "Player" line, LF and all (the packet's and the
// league table's).
std::string player_line(const Standing& s);

// The signed part of a packet (everything but the signature line).
std::string packet_body(const Packet& p);
// The whole file: body and signature line.
std::string encode_packet(const Packet& p, const KeyPair& key);

struct ParsedPacket {
  Packet packet;
  std::string body;       // the bytes the signature covers
  std::string signature;  // 64 bytes
};
// Reads a packet without trusting it: every line, number and size is
// checked; names are cleaned as caller names are. The reason on failure.
struct ParseResult {
  std::optional<ParsedPacket> ok;
  std::string why;
};
ParseResult parse_packet(std::string_view bytes);

}  // namespace rb::league
