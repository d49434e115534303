#include "door/startup.h"
#include "platform/todo.h"
namespace rb {
void door_start(Session&) { RB_TODO(); }
void draw_status_lines(Session&) { RB_TODO(); }
void load_start_up(Session&) { RB_TODO(); }
void set_time_limit(Session&, int16_t&) { RB_TODO(); }
void split_wipe_screen(Session&) { RB_TODO(); }
}  // namespace rb
