#include "game/table.h"
#include "platform/todo.h"
namespace rb {
void set_identity(Session& s) {
  s.d.game_title = "Rattle-Bones";
  s.d.base_name = "RATLBONE";
  s.d.version_text = "1.3";
}
void play(Game&) { RB_TODO(); }
Step start_table(Game&) { RB_TODO(); }
Step show_board(Game&) { RB_TODO(); }
Step command_loop(Game&) { RB_TODO(); }
void run_table(Game&, Step) { RB_TODO(); }
}  // namespace rb
