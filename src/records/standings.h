#pragma once
// The standings screen, the score-card bulletins and door_exit, through which
// every ordinary session end passes.
#include "game/game.h"

namespace rb {

void show_champions(Game& g, bool save_first);
void write_bulletins(Game& g);
// Stores progress for the reasons that keep it, says goodbye, logs and
// terminates. Runs at the top of the program once a SessionEnd has unwound.
void door_exit(Game& g);

}  // namespace rb
