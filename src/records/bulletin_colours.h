#pragma once
// The ANSI colours of the score-card bulletins (the door's own and the
// league's), so the two cards always look alike.
#include <string>

namespace rb::bulletin {

inline const std::string kEsc = "\x1b";
inline const std::string kYellow = kEsc + "[1;33m";
inline const std::string kWhite = kEsc + "[1;37m";
inline const std::string kLightRed = kEsc + "[1;31m";
inline const std::string kLightCyan = kEsc + "[1;36m";
inline const std::string kMagenta = kEsc + "[0;35m";
inline const std::string kCrLf = "\r\n";

}  // namespace rb::bulletin
