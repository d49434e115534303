#pragma once
// Pictures of text screens: a grid of code page 437 characters and PC colour
// attributes, rendered with the VGA font by libansilove into a PNG file.
#include <string>
#include <string_view>

namespace rb::png {

constexpr int kCols = 80;

// `cells` holds character and attribute bytes in pairs, kCols pairs a row
// (the PC's own screen memory layout). Writes `path` whole or not at all;
// returns "" or what went wrong.
std::string save(std::string_view cells, const std::string& path);

}  // namespace rb::png
