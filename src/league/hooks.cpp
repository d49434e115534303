#include "league/hooks.h"

#include <exception>

#include "league/exchange.h"
#include "league/page.h"
#include "league/table.h"

namespace rb::league {

namespace {

// Runs `op` when the league is on; its failures stay out of the session.
template <class Op>
void quietly(Op&& op) {
  if (!league_on()) return;
  try {
    op();
  } catch (const std::exception&) {
  }
}

}  // namespace

int command(Session& s) { return league_command(s); }

void after_daily_maintenance(Session& s) {
  quietly([&] { run_exchange(s, true); });
}

void before_rollover(Session& s) {
  // The closing month's final standings go out before its players are set
  // aside.
  quietly([&] { run_exchange(s, false); });
}

void page(Session& s) {
  quietly([&] {
    const Settings st = load_settings();
    const Roster r = load_roster(st);
    const std::string month = board_month(s);
    show_league_page(s, as_shown(s, st, read_table_quietly(), month), r, league_title(st, false), month);
  });
}

void bulletins(Session& s) {
  quietly([&] {
    const Settings st = load_settings();
    const std::string month = board_month(s);
    write_league_bulletins(s, as_shown(s, st, read_table_quietly(), month), load_roster(st),
                           league_title(st, true), month);
  });
}

void install(Session& s) {
  s.run_league = command;
  s.league_after_maintenance = after_daily_maintenance;
  s.league_before_rollover = before_rollover;
  s.league_page = page;
  s.league_bulletins = bulletins;
}

}  // namespace rb::league
