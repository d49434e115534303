// The Windows console's key events reach the door as the sysop's keys: each
// event turned into bytes and read back through the key decoder, under wine.
#include <gtest/gtest.h>

#include <string>

#include "platform/console_keys_windows.h"
#include "platform/key_decoder.h"

namespace rb {
namespace {

// The defaults describe one press of a key that carries no character and no modifier, so a case
// names only what differs.
KEY_EVENT_RECORD key(WORD vk, wchar_t ch = 0, DWORD state = 0, BOOL down = TRUE, WORD repeat = 1) {
  KEY_EVENT_RECORD k{};
  k.bKeyDown = down;
  k.wRepeatCount = repeat;
  k.wVirtualKeyCode = vk;
  k.uChar.UnicodeChar = ch;
  k.dwControlKeyState = state;
  return k;
}

// Runs one event through the same two stages as real input, with a fresh decoder so that nothing
// is left over from the case before. The timeout says no more bytes are coming, which lets a lone
// ESC count as a key and not as the start of a sequence. next() hands out one key at a time and an
// empty string when none are left, so three repeats of "6" join up as "666".
std::string decoded(const KEY_EVENT_RECORD& k) {
  KeyDecoder d;
  d.feed(key_event_bytes(k));
  d.timeout();
  std::string all;
  for (std::string one = d.next(); !one.empty(); one = d.next()) all += one;
  return all;
}

// An extended key is a zero byte followed by its scan code. The zero is built by count because a
// "\0" literal would convert to an empty string.
std::string ext(char scan) { return std::string(1, '\0') + scan; }

TEST(WindowsConsoleKeys, EveryKeyOfTheSysopsTableArrivesAsItsScanCode) {
  // Alt-Left and Left share a virtual key and differ in the control state alone, and the rows use
  // both the left and the right Alt. A release and a bare Shift must yield no bytes at all, or
  // each key would arrive twice or bring stray input with it.
  struct Case {
    KEY_EVENT_RECORD event;
    std::string key;
    const char* what;
  } cases[] = {
      {key(VK_F1), ext(scan::kF1), "F1"},
      {key(VK_F2), ext(scan::kF2), "F2"},
      {key(VK_F7), ext(scan::kF7), "F7"},
      {key(VK_F10), ext(scan::kF10), "F10"},
      {key('K', L'k', LEFT_ALT_PRESSED), ext(scan::kAltK), "Alt-K"},
      {key(VK_UP), ext(scan::kUp), "Up"},
      {key(VK_DOWN), ext(scan::kDown), "Down"},
      {key(VK_LEFT), ext(scan::kLeft), "Left"},
      {key(VK_RIGHT), ext(scan::kRight), "Right"},
      {key(VK_LEFT, 0, RIGHT_ALT_PRESSED), ext(scan::kAltLeft), "Alt-Left"},
      {key(VK_RIGHT, 0, LEFT_ALT_PRESSED), ext(scan::kAltRight), "Alt-Right"},
      {key(VK_HOME), ext(scan::kHome), "Home"},
      {key(VK_END), ext(scan::kEnd), "End"},
      {key(VK_PRIOR), ext(scan::kPgUp), "PgUp"},
      {key(VK_NEXT), ext(scan::kPgDn), "PgDn"},
      {key(VK_INSERT), ext(scan::kIns), "Ins"},
      {key(VK_DELETE), ext(scan::kDel), "Del"},
      {key('B', L'b'), "b", "a letter"},
      {key(VK_RETURN, L'\r'), "\r", "Enter"},
      {key(VK_ESCAPE, L'\x1b'), "\x1b", "ESC alone"},
      {key('E', L'\u00e9'), "\x82", "a letter of code page 437's upper half"},
      {key('6', L'6', 0, TRUE, 3), "666", "a held key repeats"},
      {key('B', L'b', 0, FALSE), "", "a release"},
      {key(VK_SHIFT), "", "Shift alone"},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.event), c.key) << c.what;
}

}  // namespace
}  // namespace rb
