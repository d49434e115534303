#pragma once
// What the league's signed files share: text in LF-ended lines, items as
// "Keyword value", plain decimal numbers, and a last line
//   Signature <128 hex digits>          (over every byte before this line)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/keys.h"

namespace rb::league {

constexpr size_t kMaxPacketBytes = 128 * 1024;

// The body and its signature line.
std::string sign_text(const std::string& body, const KeyPair& key);

// The lines of a signed file, read without trusting it: at most
// kMaxPacketBytes of whole lines, at least `min_lines`, the first `magic`
// (else `not_magic` is the reason). On failure the reason, and no lines.
struct SignedLines {
  std::vector<std::string_view> lines;  // the signature line last
  std::string why;
};
SignedLines split_signed(std::string_view bytes, std::string_view magic, size_t min_lines,
                         std::string_view not_magic);

// The signature of the last line and the body it covers; false if the last
// line is no signature.
bool read_signature(std::string_view bytes, std::string_view last, std::string& signature, std::string& body);

// A plain decimal number: digits only, no sign (but a leading '-' where
// allowed), no leading zero (but "0"), within [lo, hi].
std::optional<int64_t> decimal(std::string_view t, int64_t lo, int64_t hi, bool allow_minus = false);

// "Keyword value" with exactly that keyword; the value back.
std::optional<std::string_view> field(std::string_view line, std::string_view keyword);

// "Keyword number" with the number a plain decimal within [lo, hi].
std::optional<int64_t> number_field(std::string_view line, std::string_view keyword, int64_t lo, int64_t hi);

}  // namespace rb::league
