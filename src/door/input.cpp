#include "door/input.h"
#include "platform/todo.h"
namespace rb {
void door_get_input(Session&, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { RB_TODO(); }
void door_get_key(Session&, int16_t) { RB_TODO(); }
void door_wait(Session&, double, bool) { RB_TODO(); }
std::string remote_key(Session&) { RB_TODO(); }
void flush_input(Session&) { RB_TODO(); }
void update_time(Session&, bool, bool) { RB_TODO(); }
void time_up(Session&) { RB_TODO(); }
void time_down(Session&) { RB_TODO(); }
void toggle_keybrd(Session&) { RB_TODO(); }
std::string local_key(Session&) { RB_TODO(); }
int32_t now_seconds(Session&) { RB_TODO(); }
}  // namespace rb
