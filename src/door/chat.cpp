#include "door/chat.h"
#include "platform/todo.h"
namespace rb {
void sysop_chat(Session&) { RB_TODO(); }
}  // namespace rb
