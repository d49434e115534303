/*
 * Declares two table-cycle steps, each returning the Step to run next.
 */
#pragma once
#include "game/game.h"

namespace rb {

Step end_of_hands_menu(Game& g);
Step start_extra_day(Game& g);

}  // namespace rb
