#include "game/dice.h"
#include "platform/todo.h"
namespace rb {
int32_t payout_multiple(int16_t, const std::array<int16_t, 3>&) { RB_TODO(); }
void roll_dice(Game&) { RB_TODO(); }
void draw_die(Game&, int16_t, int16_t, int16_t) { RB_TODO(); }
Step settle_hand(Game&) { RB_TODO(); }
Step show_money_and_check(Game&) { RB_TODO(); }
}  // namespace rb
