#pragma once
// EDIT: the player data editor on the local console.
#include <cstdint>

#include "door/session.h"

namespace rb {

// Runs the editor; returns when the program is to end. With no records to
// edit it ends the program itself (ProgramEnd), leaving its message shown.
void run_editor(Session& s);

// Draws a screen of the library on the local screen only. Understands the
// colour, blank-run and position codes; no macros, no hot keys. `clear` first
// clears the screen in light grey on black.
void local_screen(Session& s, int16_t number, int16_t clear);

}  // namespace rb
