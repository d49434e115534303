#pragma once
// RATLBONE.CFG: fourteen text lines, meaning by position.
#include <string>
#include <vector>

#include "door/session.h"

namespace rb {

// Lines 1-11 into GameConfig as the start-up loader reads them (trimmed,
// derived; no environment substitution). Fewer than 11 lines raise error 62.
void apply_config_lines(GameConfig& cfg, const std::vector<std::string>& lines);
// Multi-node environment references in com_port and drop_path; sets node_id.
// An unmatched "%" raises error 0 (the report's "Unexplainable Error").
void substitute_environment(GameConfig& cfg, std::string& node_id);
// Lines 12-14 with their bounds; fewer than 14 lines raise error 62.
void apply_game_settings(GameConfig& cfg, const std::vector<std::string>& lines);
// Reads lines 12-14 from the configuration file at game start.
void read_game_settings(Session& s);

}  // namespace rb
