#include "records/player_file.h"
#include "platform/todo.h"
namespace rb {
void load_player(Game&) { RB_TODO(); }
void save_player(Game&) { RB_TODO(); }
}  // namespace rb
