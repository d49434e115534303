#pragma once
// Session start: command line, configuration, drop file, time limit, port,
// status lines, title screen and the caller's display mode.
#include <cstdint>
#include <string>
#include <vector>

#include "door/session.h"

namespace rb {

void door_start(Session& s);
void draw_status_lines(Session& s);
void load_start_up(Session& s);
void set_time_limit(Session& s, int16_t& minutes);
void split_wipe_screen(Session& s);

}  // namespace rb
