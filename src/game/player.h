#pragma once
// The caller's record at the table: the day's maintenance before it is found,
// finding it, moving the table's values into it and saving it, its place
// among the champions, and the standings shown from the table.
#include "game/game.h"

namespace rb {

// Runs the day's maintenance for today's date and keeps the champions. A
// node whose clock is still in a month another node has closed waits for the
// new month (ending the session with reason 99 after five minutes).
void month_maintenance(Game& g);
// Finds or creates the caller's record (one locked step on a multi-node
// system) and sets player_recno, new_player, hands_left_today, missed_days
// and ahead_days. False, with nothing loaded, when another node closed the
// month since the maintenance: it is to run again.
bool load_player(Game& g);
// Writes the table's values into the buffer and the buffer into its record.
void save_player(Game& g);
// The day's and the month's score against the champions.
void update_champions(Game& g);
// The standings screen, after saving the player when asked.
void show_champions(Game& g, bool save_first);

}  // namespace rb
