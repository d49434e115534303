/*
 * Each constant holds the complete bytes of one key press, so a test can pass it straight to a
 * send call or join several together.
 */
#pragma once
// Keys as a terminal sends them (xterm forms), for the sysop's console.
namespace e2e::keys {

inline constexpr const char* kF1 = "\x1bOP";
inline constexpr const char* kF2 = "\x1bOQ";
inline constexpr const char* kF7 = "\x1b[18~";
inline constexpr const char* kF10 = "\x1b[21~";
inline constexpr const char* kAltK = "\x1bk";
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kPgUp = "\x1b[5~";
inline constexpr const char* kPgDn = "\x1b[6~";
inline constexpr const char* kIns = "\x1b[2~";
inline constexpr const char* kDel = "\x1b[3~";
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kBackspace = "\x7f";
// This byte also begins the Alt, cursor and function key sequences above: kEsc followed by "k" is
// byte for byte kAltK.
inline constexpr const char* kEsc = "\x1b";

}  // namespace e2e::keys
