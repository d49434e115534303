#pragma once
// EDIT: the player data editor on the local console.
#include "door/session.h"

namespace rb {

// Runs the editor; returns when the program is to end.
void run_editor(Session& s);

}  // namespace rb
