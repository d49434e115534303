#pragma once
// The spine of a game session: the start-up order, the allowance check and
// the table cycle over Steps.
#include "game/game.h"

namespace rb {

// Identity strings and time-figure positions, before door_start.
void set_identity(Session& s);
// Everything after door_start: settings, title, maintenance, player, menu,
// allowance check and the table cycle. Leaves only through SessionEnd.
[[noreturn]] void play(Game& g);

// With today's hands used up the player comes in only for an extra day
// (extra_day_mode 1 for missed days, 2 for days ahead), and only while one is
// left today; otherwise the session ends ("Already Played Today").
void check_allowance(Game& g);

Step start_table(Game& g);
Step show_board(Game& g);
Step command_loop(Game& g);
// Runs one step of the table cycle and returns the next.
Step table_step(Game& g, Step step);
// Whole dollars of a stored score for the table; a score the table's 32 bits
// cannot hold is a run-time error (9).
int32_t table_dollars(int64_t fixed);
// Runs the table cycle from `first` until the session ends.
[[noreturn]] void run_table(Game& g, Step first);

}  // namespace rb
