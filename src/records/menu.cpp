/*
 * Throws std::logic_error carrying the called function's own name, so no call here returns.
 */
#include "records/menu.h"
#include "platform/todo.h"
namespace rb {
void opening_menu(Game&) { RB_TODO(); }
void quit_before_playing(Game&) { RB_TODO(); }
void quit_after_playing(Game&) { RB_TODO(); }
int16_t month_calendar(Game&, bool, int16_t, int16_t) { RB_TODO(); }
}  // namespace rb
