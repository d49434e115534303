#pragma once
// The screen library RATLBONE.SLB: an index of 28-byte entries (start counted
// from 1, length, 20-byte name), then the screen texts. Screen texts carry
// colour (ESC F c, ESC B c), cursor-forward (ESC J n) and position (ESC P r c)
// codes and "@...@" macros.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/session.h"

namespace rb {

struct ScreenIndexEntry {
  int32_t start = 0;   // first byte of the text, counted from 1
  int32_t length = 0;  // bytes of the text (low 16 bits used)
  std::string name;    // 20 bytes
};
constexpr int kIndexEntrySize = 28;

// Reads entry `number` and its text from a whole library image. Returns
// nothing when the entry or its text lies outside the image.
std::optional<std::string> screen_text(std::string_view library, int number);
ScreenIndexEntry parse_index_entry(std::string_view bytes28);
std::string encode_index_entry(const ScreenIndexEntry& e);

// The value a macro is replaced with, exactly its width (ADJ: its own width).
std::string expand_macro(const Session& s, std::string_view macro_text);

void show_screen(Session& s, int16_t number, int16_t clear);

// Sends one screen text through door_print, interpreting its codes and
// macros. Returns true when a hot key stopped the display.
bool show_screen_text(Session& s, std::string_view text);
// The longest screen text the library may hold.
constexpr int32_t kMaxScreenLength = 32767;

}  // namespace rb
