#pragma once
#include "game/game.h"

namespace rb {

// Money below 1: a new player's first $500 (returns true: go on with the
// check), or the bankruptcy question (returns false after "Y": start a fresh
// table; "N" quits).
bool house_loan(Game& g);

}  // namespace rb
