#include "door/errors.h"
#include "platform/todo.h"
namespace rb {
std::string error_message(int) { RB_TODO(); }
void lock_retry_pause(Session&, const RuntimeError& e) { throw e; }
void fatal_error(Session&, int) { RB_TODO(); }
void report_error(Session&, int) { RB_TODO(); }
void on_runtime_error(Session&, int) { RB_TODO(); }
}  // namespace rb
