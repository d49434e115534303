#pragma once
// Whether the league bulletins show the table as it stands: a run killed
// after writing RATLBONE.LGT and before LEAGUE.ASC and LEAGUE.ANS leaves
// them behind it, and the next run catches them up.
#include <string>

#include "door/session.h"
#include "league/table.h"

namespace rb::league {

// True when the board writes league bulletins (configuration line 8 names
// a folder for them) and one is missing or not newer than the table.
bool bulletins_behind(Session& s, const std::string& table = kTableFile);

}  // namespace rb::league
