#include "door/output.h"
#include "platform/todo.h"
namespace rb {
void set_colour(Session&, int16_t, int16_t) { RB_TODO(); }
void door_print(Session&, int16_t, int16_t, int16_t, int16_t, int16_t) { RB_TODO(); }
void door_print_here(Session&, int16_t, int16_t) { RB_TODO(); }
void clear_lines(Session&, int16_t, int16_t, int16_t) { RB_TODO(); }
void check_carrier(Session&) { RB_TODO(); }
ScreenCellInfo read_screen_cell(Session&, int16_t, int16_t) { RB_TODO(); }
void print_at(Session&, int16_t, int16_t, int16_t, int16_t, std::string_view) { RB_TODO(); }
void print_here(Session&, int16_t, int16_t, std::string_view) { RB_TODO(); }
}  // namespace rb
