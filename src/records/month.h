#pragma once
// RATLBONE.CHP, the daily maintenance, the month rollover and the champions.
#include "game/game.h"

namespace rb {

void month_maintenance(Game& g);
void update_champions(Game& g);

}  // namespace rb
