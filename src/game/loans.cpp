#include "game/loans.h"
#include "platform/todo.h"
namespace rb {
bool house_loan(Game&) { RB_TODO(); }
}  // namespace rb
