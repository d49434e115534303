#include "sysop/editor.h"
#include "platform/todo.h"
namespace rb {
void run_editor(Session&) { RB_TODO(); }
}  // namespace rb
