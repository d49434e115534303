#pragma once
// door_exit, through which every ordinary session end passes.
#include "game/game.h"

namespace rb {

// Stores progress for the reasons that keep it, says goodbye, logs and
// terminates. Runs at the top of the program once a SessionEnd has unwound.
void door_exit(Game& g);

}  // namespace rb
