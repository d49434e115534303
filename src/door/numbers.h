#pragma once
// The numeric value of a text: leading blanks skipped, a decimal number
// (sign, digits, point, exponent) or "&H" hexadecimal read up to the first
// character that cannot continue it; no number gives 0. Stored into 16 bits it
// rounds halves to even and saturates, never wraps.
#include <cstdint>
#include <string>
#include <string_view>

namespace rb {

double numeric_value(std::string_view text);
int16_t to_int16(double value);  // round half to even, saturate
int32_t to_int32(double value);  // round half to even, saturate
int64_t to_int64(double value);  // round half to even, saturate
int16_t int16_value(std::string_view text);  // to_int16(numeric_value(text))

std::string add_commas(std::string_view number_text);
std::string add_commas(int64_t n);
std::string rank_label(int32_t n, int16_t lead, int16_t trail);

std::string trim(std::string_view s);
std::string upper(std::string_view s);
std::string pad_right(std::string_view s, size_t width);  // cut or pad with blanks
std::string pad_left(std::string_view s, size_t width);   // right-align (no cut)

}  // namespace rb
