#include "platform/console_keys_windows.h"

#include "platform/cp437.h"

namespace rb {

namespace {

bool alt_held(DWORD state) { return state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED); }

// The xterm sequence for a key the console reports by its virtual-key code,
// or "" for a key that is only a character.
std::string sequence_for(WORD vk, DWORD state) {
  const bool alt = alt_held(state);
  auto csi = [&](const char* tail, char final) {
    // Alt with a cursor key is xterm's modifier 3 (EDIT's Alt-Left, Alt-Right).
    return alt ? std::string("\x1b[1;3") + final : std::string("\x1b[") + tail + final;
  };
  switch (vk) {
    case VK_F1: return "\x1bOP";
    case VK_F2: return "\x1bOQ";
    case VK_F3: return "\x1bOR";
    case VK_F4: return "\x1bOS";
    case VK_F5: return "\x1b[15~";
    case VK_F6: return "\x1b[17~";
    case VK_F7: return "\x1b[18~";
    case VK_F8: return "\x1b[19~";
    case VK_F9: return "\x1b[20~";
    case VK_F10: return "\x1b[21~";
    case VK_UP: return csi("", 'A');
    case VK_DOWN: return csi("", 'B');
    case VK_RIGHT: return csi("", 'C');
    case VK_LEFT: return csi("", 'D');
    case VK_HOME: return csi("", 'H');
    case VK_END: return csi("", 'F');
    case VK_INSERT: return "\x1b[2~";
    case VK_DELETE: return "\x1b[3~";
    case VK_PRIOR: return "\x1b[5~";
    case VK_NEXT: return "\x1b[6~";
    default: return {};
  }
}

}  // namespace

std::string key_event_bytes(const KEY_EVENT_RECORD& k) {
  std::string out;
  if (!k.bKeyDown) return out;
  std::string one = sequence_for(k.wVirtualKeyCode, k.dwControlKeyState);
  if (one.empty()) {
    const wchar_t ch = k.uChar.UnicodeChar;
    if (ch == 0) return out;  // a shift or control key alone
    if (alt_held(k.dwControlKeyState)) one += '\x1b';
    append_utf8(one, static_cast<char32_t>(ch));
  }
  for (WORD i = 0; i < (k.wRepeatCount ? k.wRepeatCount : 1); ++i) out += one;
  return out;
}


}  // namespace rb
