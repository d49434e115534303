#include "door/config.h"
#include "platform/todo.h"
namespace rb {
void apply_config_lines(GameConfig&, const std::vector<std::string>&) { RB_TODO(); }
void substitute_environment(GameConfig&, std::string&) { RB_TODO(); }
void apply_game_settings(GameConfig&, const std::vector<std::string>&) { RB_TODO(); }
void read_game_settings(Session&) { RB_TODO(); }
}  // namespace rb
