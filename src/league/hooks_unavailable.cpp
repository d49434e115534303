// The league where its signatures cannot be made (no libsodium for the
// system, as on Windows): `ratlbone LEAGUE` says so and fails; the daily
// maintenance, the page and the bulletins go on as on a board in no league.
#include <iostream>

#include "league/hooks.h"

namespace rb::league {

int command(Session&) {
  std::cerr << "ratlbone: the league is not available on this system (its signatures need libsodium)"
            << std::endl;
  return 1;
}

void after_daily_maintenance(Session&) {}
void before_rollover(Session&) {}
void page(Session&) {}
void bulletins(Session&) {}

void install(Session& s) { s.run_league = command; }

}  // namespace rb::league
