#include "game/end_of_hands.h"
#include "platform/todo.h"
namespace rb {
Step end_of_hands_menu(Game&) { RB_TODO(); }
Step start_extra_day(Game&) { RB_TODO(); }
}  // namespace rb
