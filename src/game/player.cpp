#include "game/player.h"

#include <algorithm>

#include "door/calendar.h"
#include "door/input.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "door/session_end.h"
#include "records/month.h"
#include "records/player_file.h"
#include "records/record_files.h"
#include "records/standings.h"

namespace rb {

namespace {

// How long a node whose clock is behind waits for its own clock to reach the
// month another node has opened: clocks of nodes sharing a folder differ by
// minutes, not more.
constexpr int kNewMonthWaits = 300;

}  // namespace

void month_maintenance(Game& g) {
  Session& s = g.s;
  for (int waits = 0;; ++waits) {
    const std::string date = s.clock.date_text();
    g.t.today = date_day(date);
    g.t.day_played = g.t.today;
    g.champs = month_maintenance(s, g.t.today);
    g.month_began = g.champs.last_champ_date;
    // Another node has closed the month this node's clock is still in: its
    // caller waits for the new month rather than play a closed one.
    if (!month_closed_under(date, g.month_began)) return;
    if (waits == 0) show_screen(s, 34, -1);
    if (waits == kNewMonthWaits) end_session(s, 99);
    // Seconds on the clock that does not step: this wait crosses midnight.
    s.wait(1.0, false);
    check_carrier(s);
  }
}

bool load_player(Game& g) {
  LoadedPlayer r = find_or_create_player(g.s, g.t.day_played, g.month_began);
  if (r.month_closed) return false;
  g.player = std::move(r.record);
  g.player_recno = r.recno;
  g.t.new_player = r.created ? -1 : 0;
  g.hands_left_today = r.hands_left;

  // Days of the month the player may still take as extra days: missed ones
  // up to today and the ones ahead.
  const int16_t today = g.t.today;
  const int16_t last_day = days_in_month(g.s.clock.date_text());
  int16_t missed = 0, ahead = 0;
  for (int d = 1; d <= std::min<int>(today, 31); ++d)
    if (g.player.played_flags[d] != -1) ++missed;
  for (int d = std::max<int>(today + 1, 1); d <= std::min<int>(last_day, 31); ++d)
    if (g.player.played_flags[d] != -1) ++ahead;
  g.missed_days = missed;
  g.ahead_days = ahead;
  return true;
}

void save_player(Game& g) {
  if (g.player_recno < 1) return;
  const size_t t = day_slot(g.t.day_played);
  g.player.daily_scores[t] = to_fixed(g.t.day_score);
  g.player.month_score = to_fixed(g.t.money);
  g.player.loans = saturate16(g.t.loans_total);
  g.player.daily_losses[t] = saturate16(g.t.day_losses);
  // Once another node has closed the month, the record's place is in the
  // closed month's file: the save is not carried into the next month's.
  write_player(g.s, g.player_recno, g.player, g.month_began);
}

void update_champions(Game& g) {
  update_champions(g.s, g.champs, g.player, g.player_recno, g.t.day_played, g.month_began);
}

void show_champions(Game& g, bool save_first) {
  if (save_first) save_player(g);
  show_standings(g.s, g.champs);
}

}  // namespace rb
