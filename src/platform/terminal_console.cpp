#include "platform/console.h"
#include "platform/todo.h"
namespace rb {
std::unique_ptr<Console> make_terminal_console(int, int, bool) { return std::make_unique<NullConsole>(); }
}  // namespace rb
