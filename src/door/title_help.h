#pragma once
// The optional title picture (RATLBONE.ANS / .ASC), the shutter wipe, the
// paged help text RATLBONE.HPS and the window scroll they use.
#include <cstdint>
#include <string_view>

#include "door/session.h"

namespace rb {

void show_title_file(Session& s);
void show_help(Session& s, int16_t colour);
void shutter_wipe(Session& s);
void scroll_window(Session& s, int16_t top, int16_t left, int16_t bottom, int16_t right,
                   int16_t lines, int16_t attribute);
// Writes ANSI text (the title picture) into the local screen.
void ansi_to_screen(Screen& screen, std::string_view bytes);

}  // namespace rb
