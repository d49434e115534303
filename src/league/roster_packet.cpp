#include "league/roster_packet.h"

#include "league/packet.h"
#include "league/settings.h"

namespace rb::league {

namespace {

constexpr std::string_view kFileHeader = "# Rattle-Bones league roster version ";

std::optional<int64_t> number(std::string_view t, int64_t lo, int64_t hi) {
  if (t.empty() || t.size() > 18 || (t.size() > 1 && t[0] == '0')) return std::nullopt;
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<std::string_view> field(std::string_view line, std::string_view keyword) {
  if (line.size() <= keyword.size() + 1 || line.substr(0, keyword.size()) != keyword ||
      line[keyword.size()] != ' ')
    return std::nullopt;
  return line.substr(keyword.size() + 1);
}

bool plain_line(std::string_view line) {
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 32 && c != '\t') || b == 127) return false;
  }
  return true;
}

}  // namespace

bool is_roster_packet(std::string_view bytes) {
  return bytes.substr(0, kRosterMagic.size() + 1) == std::string(kRosterMagic) + "\n";
}

std::string roster_packet_body(const RosterPacket& p) {
  std::string b = std::string(kRosterMagic) + "\n";
  b += "League " + std::to_string(p.league) + "\n";
  b += "Version " + std::to_string(p.version) + "\n";
  b += "Lines " + std::to_string(p.lines.size()) + "\n";
  for (const std::string& l : p.lines) b += l + "\n";
  return b;
}

std::string encode_roster_packet(const RosterPacket& p, const KeyPair& key) {
  const std::string body = roster_packet_body(p);
  const std::string sig = sign(key, body);
  return body + "Signature " + to_hex(reinterpret_cast<const unsigned char*>(sig.data()), sig.size()) + "\n";
}

RosterParseResult parse_roster_packet(std::string_view bytes) {
  RosterParseResult r;
  auto fail = [&](std::string why) {
    r.why = std::move(why);
    return r;
  };
  if (bytes.size() > kMaxPacketBytes) return fail("larger than " + std::to_string(kMaxPacketBytes) + " bytes");
  if (bytes.empty() || bytes.back() != '\n') return fail("does not end with a whole line");
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < bytes.size();) {
    const size_t nl = bytes.find('\n', start);
    lines.push_back(bytes.substr(start, nl - start));
    start = nl + 1;
  }
  if (lines.size() < 5) return fail("too short");
  if (lines[0] != kRosterMagic) return fail("not a Rattle-Bones league roster");
  ParsedRoster out;
  RosterPacket& p = out.packet;
  const auto league = field(lines[1], "League");
  const auto league_n = league ? number(*league, 1, kMaxLeague) : std::nullopt;
  if (!league_n) return fail("bad League line");
  p.league = static_cast<int>(*league_n);
  const auto version = field(lines[2], "Version");
  const auto version_n = version ? number(*version, 1, INT64_MAX / 10) : std::nullopt;
  if (!version_n) return fail("bad Version line");
  p.version = *version_n;
  const auto count = field(lines[3], "Lines");
  const auto count_n = count ? number(*count, 0, kMaxRosterLines) : std::nullopt;
  if (!count_n) return fail("bad Lines line");
  const size_t n = static_cast<size_t>(*count_n);
  if (lines.size() != 5 + n) return fail("the Lines count does not match its lines");
  for (size_t i = 0; i < n; ++i) {
    if (!plain_line(lines[4 + i])) return fail("control byte in roster line " + std::to_string(i + 1));
    p.lines.emplace_back(lines[4 + i]);
  }
  const auto sig_hex = field(lines.back(), "Signature");
  out.signature.assign(64, '\0');
  if (!sig_hex || !from_hex(*sig_hex, reinterpret_cast<unsigned char*>(out.signature.data()), 64))
    return fail("bad Signature line");
  out.body = std::string(bytes.substr(0, bytes.size() - lines.back().size() - 1));
  r.ok = std::move(out);
  return r;
}

std::string roster_file_text(const RosterPacket& p) {
  std::string out = std::string(kFileHeader) + std::to_string(p.version) + ", from the league's coordinator\n";
  for (const std::string& l : p.lines) out += l + "\n";
  return out;
}

int64_t roster_file_version(std::string_view text) {
  if (text.substr(0, kFileHeader.size()) != kFileHeader) return 0;
  text.remove_prefix(kFileHeader.size());
  const size_t end = text.find_first_not_of("0123456789");
  return number(text.substr(0, end), 1, INT64_MAX / 10).value_or(0);
}

std::string roster_packet_name(int64_t version) { return "ROSTER_" + std::to_string(version) + ".rbl"; }

}  // namespace rb::league
