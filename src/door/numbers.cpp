/*
 * Turns typed or stored text into numbers and numbers back into display text. Text is parsed to a
 * double first, and a separate rounding step narrows it to 16, 32 or 64 bits, so overlong input
 * ends at a type's limit instead of wrapping. The other functions group digits, label ranks, trim,
 * change case and pad. Nothing here keeps state, and each result is a new value.
 */
#include "door/numbers.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/c_number.h"

namespace rb {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// NaN has no nearest integer and becomes 0. For 16 bits, 2.5 gives 2, 3.5 gives 4 and 40000 gives
// 32767.
template <class Int>
Int round_saturate(double v) {
  if (std::isnan(v)) return 0;
  // The limits as doubles: max() + 1 is a power of two and exact.
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi_excl = -lo;
  double r = std::nearbyint(v);  // the default rounding mode: halves to even
  if (r < lo) return std::numeric_limits<Int>::min();
  // The test must come before the cast, since casting a double outside the type's range is
  // undefined. For 64 bits the bound is 2^63, itself one too large, hence >=.
  if (r >= hi_excl) return std::numeric_limits<Int>::max();
  return static_cast<Int>(r);
}

// The sign is set aside so that it takes no place in a group: "-1234567" leaves seven digits, a
// first group of one, and gives "-1,234,567". Characters are not checked, so the text must be a
// whole number.
std::string group_digits(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string_view rest = text.substr(i);
  std::string sign;
  if (!rest.empty() && rest[0] == '-') {
    sign = "-";
    rest.remove_prefix(1);
  }
  if (rest.size() <= 3) return sign + std::string(rest);
  std::string out = sign;
  size_t r = rest.size() % 3;
  out.append(rest.substr(0, r));
  for (size_t p = r; p < rest.size(); p += 3) {
    // With a length divisible by three the first group is empty, and no comma may lead.
    if (p > 0) out += ',';
    out.append(rest.substr(p, 3));
  }
  return out;
}

}  // namespace

double numeric_value(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;

  // Hexadecimal is unsigned here: "&HFFFF" gives 65535, which then saturates to 32767 in 16 bits.
  if (i + 1 < text.size() && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h')) {
    double v = 0;
    for (i += 2; i < text.size(); ++i) {
      int d = hex_digit(text[i]);
      if (d < 0) break;
      v = v * 16 + d;
    }
    return std::isinf(v) ? DBL_MAX : v;
  }

  // Copy the longest prefix that forms a number into a clean buffer (with the
  // exponent letter as "e") and let the library convert it exactly.
  std::string buf;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) buf += text[i++];
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) buf += text[i++], ++digits;
  if (i < text.size() && text[i] == '.') {
    buf += text[i++];
    while (i < text.size() && is_digit(text[i])) buf += text[i++], ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() &&
      (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    // The exponent is gathered apart and joined only if it has digits: "1D3" gives 1000, "12E+"
    // gives 12.
    size_t j = i + 1;
    std::string exp = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp += text[j++];
    size_t exp_digits = 0;
    while (j < text.size() && is_digit(text[j])) exp += text[j++], ++exp_digits;
    if (exp_digits > 0) buf += exp;
  }
  // The "C" locale keeps "." the decimal point whatever the environment says.
  double v = strtod_c(buf.c_str());
  if (std::isinf(v)) return v > 0 ? DBL_MAX : -DBL_MAX;
  return v;
}

int16_t to_int16(double value) { return round_saturate<int16_t>(value); }
int32_t to_int32(double value) { return round_saturate<int32_t>(value); }
int64_t to_int64(double value) { return round_saturate<int64_t>(value); }
int16_t int16_value(std::string_view text) { return to_int16(numeric_value(text)); }

std::string add_commas(std::string_view number_text) { return group_digits(number_text); }
std::string add_commas(int64_t n) { return group_digits(std::to_string(n)); }

// Numbers of one to three digits end in the same column: n 7 with lead 1 gets three blanks, n 42
// two.
std::string rank_label(int32_t n, int16_t lead, int16_t trail) {
  int spaces = lead;
  if (n >= 1 && n <= 9) spaces += 2;
  else if (n >= 10 && n <= 99) spaces += 1;
  if (spaces < 0) spaces = 0;
  return std::string(static_cast<size_t>(spaces), ' ') + std::to_string(n) + "." +
         std::string(trail > 0 ? static_cast<size_t>(trail) : 0, ' ');
}

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string pad_right(std::string_view s, size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string pad_left(std::string_view s, size_t width) {
  // Without this return the unsigned subtraction below would wrap to a huge count.
  if (s.size() >= width) return std::string(s);
  return std::string(width - s.size(), ' ') + std::string(s);
}

}  // namespace rb
