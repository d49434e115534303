#include "sysop/setup.h"
#include "platform/todo.h"
namespace rb {
void run_setup(Session&) { RB_TODO(); }
}  // namespace rb
