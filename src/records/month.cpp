#include "records/month.h"
#include "platform/todo.h"
namespace rb {
void month_maintenance(Game&) { RB_TODO(); }
void update_champions(Game&) { RB_TODO(); }
}  // namespace rb
