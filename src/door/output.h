#pragma once
// Door output: every character the game shows goes through door_print, which
// sends colour sequences, the cursor position and the text to the caller and
// prints the same text on the local screen.
#include <cstdint>

#include "door/session.h"

namespace rb {

void set_colour(Session& s, int16_t fg, int16_t bg);
void door_print(Session& s, int16_t row, int16_t col, int16_t fg, int16_t bg, int16_t line_mode);
void door_print_here(Session& s, int16_t fg, int16_t bg);
void clear_lines(Session& s, int16_t top, int16_t col, int16_t bottom);
// Ends the session (reason 8) when the caller has hung up.
void check_carrier(Session& s);

struct ScreenCellInfo {
  int16_t character;
  int16_t attribute;
  int16_t foreground;
  int16_t background;
};
ScreenCellInfo read_screen_cell(Session& s, int16_t row, int16_t col);

// Convenience for the common pattern out_text = text; door_print(...).
void print_at(Session& s, int16_t row, int16_t col, int16_t fg, int16_t bg, std::string_view text);
void print_here(Session& s, int16_t fg, int16_t bg, std::string_view text);

}  // namespace rb
