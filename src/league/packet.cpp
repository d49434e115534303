/*
 * Turns a board's standings into signed text lines and reads such text back. encode_packet signs
 * what packet_body lays out; parse_packet walks the same lines in the same order and stops at the
 * first bad one with a reason. Parsing uses no key, so the signature and the signed body are
 * handed out with the packet for checking elsewhere. A change to the layout has to be made on both
 * sides.
 */
#include "league/packet.h"

#include "door/numbers.h"
#include "league/names.h"
#include "league/settings.h"

namespace rb::league {

namespace {

constexpr std::string_view kMagic = "Rattle-Bones league packet 1";

// Splits off the next word at a single blank.
std::string_view next_word(std::string_view& rest) {
  // Without a blank the whole remainder is the word and rest becomes empty; two blanks in a row
  // give an empty word.
  const size_t sp = rest.find(' ');
  std::string_view w = rest.substr(0, sp);
  rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
  return w;
}

}  // namespace

bool valid_month(std::string_view m) {
  if (m.size() != 7 || m[4] != '-') return false;
  const auto year = decimal(m.substr(0, 4), 1900, 9999);
  if (!year) return false;
  // Two digits alone are not enough: "2024-19" passes here, gives 1 * 10 + 9 = 19 and fails the
  // range below.
  if (m[5] < '0' || m[5] > '1' || m[6] < '0' || m[6] > '9') return false;
  const int month = (m[5] - '0') * 10 + (m[6] - '0');
  return month >= 1 && month <= 12;
}

std::string player_line(const Standing& s) {
  // The name goes last because it may hold blanks: the reader takes four words and leaves the rest
  // as the name.
  return "Player " + std::to_string(s.score) + " " + std::to_string(s.loans) + " " +
         std::to_string(s.days_played) + " " + std::to_string(s.days_won) + " " + s.name + "\n";
}

std::string packet_body(const Packet& p) {
  std::string b;
  b += std::string(kMagic) + "\n";
  b += "Board " + p.board + "\n";
  b += "League " + std::to_string(p.league) + "\n";
  b += "Month " + p.month + "\n";
  b += "Sequence " + std::to_string(p.sequence) + "\n";
  b += "Players " + std::to_string(p.players.size()) + "\n";
  for (const Standing& s : p.players) b += player_line(s);
  return b;
}

std::string encode_packet(const Packet& p, const KeyPair& key) {
  return sign_text(packet_body(p), key);
}

ParseResult parse_packet(std::string_view bytes) {
  ParseResult r;
  // The packet is built apart in `out`, so a failure returns only the reason and no half-read
  // packet.
  auto fail = [&](std::string why) {
    r.why = std::move(why);
    return r;
  };
  // Lines at LF. A control byte in a player's name is a blank; anywhere
  // else it fails that line's own check.
  const SignedLines split = split_signed(bytes, kMagic, 7, "not a Rattle-Bones league packet");
  if (!split.why.empty()) return fail(split.why);
  const std::vector<std::string_view>& lines = split.lines;

  ParsedPacket out;
  Packet& p = out.packet;

  const auto board = field(lines[1], "Board");
  const auto board_ok = board ? board_id(*board) : std::nullopt;
  // An id that board_id would alter is refused, so a board has just one accepted spelling.
  if (!board_ok || *board_ok != *board) return fail("bad Board line");
  p.board = *board_ok;

  const auto league_n = number_field(lines[2], "League", 1, kMaxLeague);
  if (!league_n) return fail("bad League line");
  p.league = static_cast<int>(*league_n);

  const auto month = field(lines[3], "Month");
  if (!month || !valid_month(*month)) return fail("bad Month line");
  p.month = std::string(*month);

  // The upper bound leaves room to add to a taken sequence number without overflow.
  const auto seq_n = number_field(lines[4], "Sequence", 1, INT64_MAX / 10);
  if (!seq_n) return fail("bad Sequence line");
  p.sequence = *seq_n;

  const auto count_n = number_field(lines[5], "Players", 0, kMaxPlayers);
  if (!count_n) return fail("bad Players line");
  const size_t n = static_cast<size_t>(*count_n);
  // Seven lines are fixed: six of header and the signature. With 2 players there must be 9, the
  // players at 6 and 7 and the signature at 8; this check keeps the loop's index in bounds.
  if (lines.size() != 7 + n) return fail("the Players count does not match its lines");

  for (size_t i = 0; i < n; ++i) {
    const auto rest_opt = field(lines[6 + i], "Player");
    if (!rest_opt) return fail("bad Player line " + std::to_string(i + 1));
    std::string_view rest = *rest_opt;
    Standing s;
    // Each call eats a word from `rest`, so these four must stay in the order player_line writes.
    // "1200 -3 12 5 BIG AL" gives score 1200, loans -3, 12 days played, 5 won, and leaves "BIG
    // AL".
    const auto score = decimal(next_word(rest), 1, kMaxScore);
    const auto loans = decimal(next_word(rest), -32768, 32767, true);
    const auto played = decimal(next_word(rest), 0, 31);
    const auto won = decimal(next_word(rest), 0, 31);
    if (!score || !loans || !played || !won) return fail("bad number in Player line " + std::to_string(i + 1));
    if (rest.empty() || rest.size() > kMaxPlayerName) return fail("bad name in Player line " + std::to_string(i + 1));
    // Cleaned as a caller's name from the BBS is: a control byte is a
    // blank, and the packet still counts.
    s.name = league_name(rest);
    // A name of nothing but blanks and control bytes passes the length check and is caught here.
    if (s.name.empty()) return fail("blank name in Player line " + std::to_string(i + 1));
    s.score = *score;
    s.loans = static_cast<int32_t>(*loans);
    s.days_played = static_cast<int>(*played);
    s.days_won = static_cast<int>(*won);
    p.players.push_back(std::move(s));
  }

  // Works from the received bytes, not from a fresh packet_body: a cleaned name may differ from
  // the one that was signed.
  if (!read_signature(bytes, lines.back(), out.signature, out.body)) return fail("bad Signature line");
  r.ok = std::move(out);
  return r;
}

}  // namespace rb::league
