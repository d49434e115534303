#pragma once
// The betting board: 25 spots, the cursor over them, stakes and the message
// panel.
#include <cstdint>
#include <string_view>

#include "game/game.h"

namespace rb {

struct BetSpot {
  int16_t number;
  std::string_view label;
  int16_t row, col;          // cursor position
  int16_t label_col;         // where the label starts
  int16_t stake_row, stake_col;
  int16_t up, down, left, right;  // spot reached by 8, 2, 4, 6 (0 = stays)
};

const BetSpot& bet_spot(int16_t number);  // 1..25

void clear_message_panel(Session& s);
void draw_spot_label(Game& g, int16_t spot, int16_t colour);
// Moves by the keypad keys "8", "2", "4", "6".
void move_cursor(Game& g, char key);
void enter_bet(Game& g);
void show_stake(Game& g, bool erase);
// Erases the stake amounts and takes every stake off; the caller continues
// with show_money_and_check.
void clear_all_bets(Game& g);
void erase_stake_positions(Session& s);

}  // namespace rb
