#pragma once
// The Windows console's key events as the bytes an xterm sends for the same
// keys (F1 ESC O P, F10 ESC [ 21~, Alt-K ESC k, Alt-Left ESC [ 1;3D),
// characters as UTF-8, so the key decoder reads the sysop's keys as it does
// on Linux. A key release, or a shift or control key alone, is "".
#include <windows.h>

#include <string>

namespace rb {

std::string key_event_bytes(const KEY_EVENT_RECORD& key);

}  // namespace rb
