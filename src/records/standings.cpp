#include "records/standings.h"
#include "platform/todo.h"
namespace rb {
void show_champions(Game&, bool) { RB_TODO(); }
void write_bulletins(Game&) { RB_TODO(); }
void door_exit(Game&) { RB_TODO(); }
}  // namespace rb
