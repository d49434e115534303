#pragma once
// Where the league meets the rest of the door: main installs these into the
// session; the start-up loader, the daily maintenance and the standings call
// them. Without RATLBONE.LGE each does nothing, and the board behaves as one
// without a league.
#include "door/session.h"

namespace rb::league {

void install(Session& s);

// The hooks themselves. A league that cannot run (a settings or key file
// missing or damaged) never ends a caller's session: the maintenance, the
// page and the bulletins go on without it, and `ratlbone LEAGUE` says why.
int command(Session& s);
void after_daily_maintenance(Session& s);
void before_rollover(Session& s);
void page(Session& s);
void bulletins(Session& s);

}  // namespace rb::league
