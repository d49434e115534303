#include "door/screen_library.h"
#include "platform/todo.h"
namespace rb {
std::optional<std::string> screen_text(std::string_view, int) { RB_TODO(); }
ScreenIndexEntry parse_index_entry(std::string_view) { RB_TODO(); }
std::string encode_index_entry(const ScreenIndexEntry&) { RB_TODO(); }
std::string expand_macro(const Session&, std::string_view) { RB_TODO(); }
void show_screen(Session&, int16_t, int16_t) { RB_TODO(); }
}  // namespace rb
