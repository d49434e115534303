#include "door/title_help.h"
#include "platform/todo.h"
namespace rb {
void show_title_file(Session&) { RB_TODO(); }
void show_help(Session&, int16_t) { RB_TODO(); }
void shutter_wipe(Session&) { RB_TODO(); }
void scroll_window(Session&, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { RB_TODO(); }
void ansi_to_screen(Screen&, std::string_view) { RB_TODO(); }
}  // namespace rb
