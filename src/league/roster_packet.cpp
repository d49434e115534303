/*
 * Wraps the lines of a roster file in signed text with a version number, and turns a received
 * packet into the roster file a board keeps. The file's first line carries the version, so
 * roster_file_version can later tell which packet it came from. Parsing checks the form alone: it
 * is given no key, so the caller must verify the returned body and signature, and the roster lines
 * are carried without being interpreted.
 */
#include "league/roster_packet.h"

#include "league/settings.h"
#include "league/signed_text.h"

namespace rb::league {

namespace {

constexpr std::string_view kFileHeader = "# Rattle-Bones league roster version ";

bool plain_line(std::string_view line) {
  for (char c : line) {
    // The cast matters where char is signed: a byte above 127 would otherwise be negative and
    // count as a control byte.
    const auto b = static_cast<unsigned char>(c);
    if ((b < 32 && c != '\t') || b == 127) return false;
  }
  return true;
}

}  // namespace

// The LF is part of the comparison, so a first line that merely starts with the magic text does
// not match. Input shorter than that compares unequal.
bool is_roster_packet(std::string_view bytes) {
  return bytes.substr(0, kRosterMagic.size() + 1) == std::string(kRosterMagic) + "\n";
}

std::string roster_packet_body(const RosterPacket& p) {
  std::string b = std::string(kRosterMagic) + "\n";
  b += "League " + std::to_string(p.league) + "\n";
  b += "Version " + std::to_string(p.version) + "\n";
  b += "Lines " + std::to_string(p.lines.size()) + "\n";
  // Each element must be a single line without an LF of its own, or the Lines count would disagree
  // with what the parser finds.
  for (const std::string& l : p.lines) b += l + "\n";
  return b;
}

std::string encode_roster_packet(const RosterPacket& p, const KeyPair& key) {
  return sign_text(roster_packet_body(p), key);
}

RosterParseResult parse_roster_packet(std::string_view bytes) {
  RosterParseResult r;
  auto fail = [&](std::string why) {
    r.why = std::move(why);
    return r;
  };
  const SignedLines split = split_signed(bytes, kRosterMagic, 5, "not a Rattle-Bones league roster");
  if (!split.why.empty()) return fail(split.why);
  const std::vector<std::string_view>& lines = split.lines;
  ParsedRoster out;
  RosterPacket& p = out.packet;
  const auto league_n = number_field(lines[1], "League", 1, kMaxLeague);
  if (!league_n) return fail("bad League line");
  p.league = static_cast<int>(*league_n);
  const auto version_n = number_field(lines[2], "Version", 1, INT64_MAX / 10);
  if (!version_n) return fail("bad Version line");
  p.version = *version_n;
  const auto count_n = number_field(lines[3], "Lines", 0, kMaxRosterLines);
  if (!count_n) return fail("bad Lines line");
  const size_t n = static_cast<size_t>(*count_n);
  // Four heading lines and the signature make 5, so three roster lines need 8 in all. The loop
  // below relies on this for its indexes.
  if (lines.size() != 5 + n) return fail("the Lines count does not match its lines");
  for (size_t i = 0; i < n; ++i) {
    if (!plain_line(lines[4 + i])) return fail("control byte in roster line " + std::to_string(i + 1));
    // Builds an owned string from the view, so the packet does not depend on the caller's buffer.
    p.lines.emplace_back(lines[4 + i]);
  }
  if (!read_signature(bytes, lines.back(), out.signature, out.body)) return fail("bad Signature line");
  r.ok = std::move(out);
  return r;
}

// The heading begins with "#", so parse_roster skips it as a comment and the file reads like one
// written by hand.
std::string roster_file_text(const RosterPacket& p) {
  std::string out = std::string(kFileHeader) + std::to_string(p.version) + ", from the league's coordinator\n";
  for (const std::string& l : p.lines) out += l + "\n";
  return out;
}

int64_t roster_file_version(std::string_view text) {
  if (text.substr(0, kFileHeader.size()) != kFileHeader) return 0;
  text.remove_prefix(kFileHeader.size());
  // The digits end at the comma: "version 12, from" gives 12. A missing or out-of-range number
  // yields 0, the same as no heading.
  const size_t end = text.find_first_not_of("0123456789");
  return decimal(text.substr(0, end), 1, INT64_MAX / 10).value_or(0);
}

std::string roster_packet_name(int64_t version) { return "ROSTER_" + std::to_string(version) + ".rbl"; }

}  // namespace rb::league
