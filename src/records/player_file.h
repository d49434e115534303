#pragma once
// RATLBONE.DAT: one 570-byte record per player for the current month.
#include "game/game.h"

namespace rb {

// Finds or creates the caller's record (one locked step on a multi-node
// system) and sets player_recno, new_player, hands_left_today, missed_days
// and ahead_days.
void load_player(Game& g);
// Writes the table's values into the buffer and the buffer into its record.
void save_player(Game& g);

}  // namespace rb
