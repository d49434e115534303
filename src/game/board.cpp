#include "game/board.h"
#include "platform/todo.h"
namespace rb {
const BetSpot& bet_spot(int16_t) { RB_TODO(); }
void clear_message_panel(Session&) { RB_TODO(); }
void draw_spot_label(Game&, int16_t, int16_t) { RB_TODO(); }
void move_cursor(Game&, char) { RB_TODO(); }
void enter_bet(Game&) { RB_TODO(); }
void show_stake(Game&, bool) { RB_TODO(); }
void clear_all_bets(Game&) { RB_TODO(); }
void erase_stake_positions(Session&) { RB_TODO(); }
}  // namespace rb
