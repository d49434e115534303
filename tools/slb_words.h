#pragma once
// What the screen-source readers and writers share: the colour names and the
// small word helpers of the markup.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rb::slb {

// The names {fg} and {bg} take, in colour number order.
inline constexpr std::array<const char*, 16> kColourNames = {
    "black",    "blue",      "green",      "cyan",      "red",      "magenta",
    "brown",    "lightgrey", "darkgrey",   "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",  "white"};

std::string lower(std::string_view s);
// A whole decimal (or 0x hexadecimal) number, nothing else.
std::optional<long> parse_number(std::string_view s);
// Words separated by blanks or commas.
std::vector<std::string> split_words(std::string_view s);

}  // namespace rb::slb
