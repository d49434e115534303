/*
 * Writes and takes apart texts whose last line signs every byte before it. A reader runs
 * split_signed first, then hands its last line and the same bytes to read_signature, which decodes
 * the signature but does not check it. Item lines go through field and decimal, which refuse near
 * misses instead of repairing them.
 */
#include "league/signed_text.h"

namespace rb::league {

std::string sign_text(const std::string& body, const KeyPair& key) {
  const std::string sig = sign(key, body);
  // Nothing is put between the two, so body must already end in a newline.
  return body + "Signature " + to_hex(reinterpret_cast<const unsigned char*>(sig.data()), sig.size()) + "\n";
}

SignedLines split_signed(std::string_view bytes, std::string_view magic, size_t min_lines,
                         std::string_view not_magic) {
  SignedLines r;
  auto fail = [&](std::string why) {
    r.lines.clear();
    r.why = std::move(why);
    return r;
  };
  if (bytes.size() > kMaxPacketBytes) return fail("larger than " + std::to_string(kMaxPacketBytes) + " bytes");
  if (bytes.empty() || bytes.back() != '\n') return fail("does not end with a whole line");
  for (size_t start = 0; start < bytes.size();) {
    const size_t nl = bytes.find('\n', start);
    // The views point into `bytes`, which must outlive them; the newline check above means find
    // always succeeds.
    r.lines.push_back(bytes.substr(start, nl - start));
    start = nl + 1;
  }
  if (r.lines.size() < min_lines) return fail("too short");
  if (r.lines[0] != magic) return fail(std::string(not_magic));
  return r;
}

bool read_signature(std::string_view bytes, std::string_view last, std::string& signature, std::string& body) {
  const auto hex = field(last, "Signature");
  signature.assign(64, '\0');
  if (!hex || !from_hex(*hex, reinterpret_cast<unsigned char*>(signature.data()), 64)) return false;
  // Drops the last line and its newline; body keeps its own final newline, which is signed too.
  body = std::string(bytes.substr(0, bytes.size() - last.size() - 1));
  return true;
}

std::optional<int64_t> decimal(std::string_view t, int64_t lo, int64_t hi, bool allow_minus) {
  bool minus = false;
  if (allow_minus && !t.empty() && t[0] == '-') {
    minus = true;
    t.remove_prefix(1);
  }
  // Eighteen digits stay below 10^18, so v cannot overflow an int64_t.
  if (t.empty() || t.size() > 18) return std::nullopt;
  if (t.size() > 1 && t[0] == '0') return std::nullopt;
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (minus) {
    // Refuses -0, so zero has one spelling.
    if (v == 0) return std::nullopt;
    v = -v;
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

std::optional<int64_t> number_field(std::string_view line, std::string_view keyword, int64_t lo, int64_t hi) {
  const auto value = field(line, keyword);
  return value ? decimal(*value, lo, hi) : std::nullopt;
}

}  // namespace rb::league
