#pragma once
// Dice, payouts and the money check after every hand.
#include <cstdint>

#include "game/game.h"

namespace rb {

// Multiple of the stake paid when `spot` wins with these dice; -1 = loses.
int32_t payout_multiple(int16_t spot, const std::array<int16_t, 3>& dice);

void roll_dice(Game& g);
void draw_die(Game& g, int16_t value, int16_t row, int16_t col);
// Pays and takes the stakes, shows the results; then show_money_and_check.
Step settle_hand(Game& g);
Step show_money_and_check(Game& g);
// The day being played has no hands left. Played above allowed (an edited
// record) counts as used up too, so such a day cannot be played on and on.
bool hands_used_up(const Game& g);
// The hands still to play on the day being played (below 0 when more were
// played than allowed).
int16_t hands_left(const Game& g);
// The bankroll in its place on the board (row 8, column 62).
void show_money(Game& g);

}  // namespace rb
