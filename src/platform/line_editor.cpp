#include "platform/line_editor.h"
#include "platform/todo.h"
namespace rb {
int LineEditor::edit_field(std::string&, int, int, uint8_t, int) { RB_TODO(); }
int LineEditor::read_key() { RB_TODO(); }
}  // namespace rb
