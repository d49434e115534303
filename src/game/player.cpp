#include "game/player.h"

#include <algorithm>

#include "door/calendar.h"
#include "records/month.h"
#include "records/player_file.h"
#include "records/record_files.h"
#include "records/standings.h"

namespace rb {

void month_maintenance(Game& g) {
  g.t.today = date_day(g.s.clock.date_text());
  g.t.day_played = g.t.today;
  g.champs = month_maintenance(g.s, g.t.today);
}

void load_player(Game& g) {
  LoadedPlayer r = find_or_create_player(g.s, g.t.day_played);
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
}

void save_player(Game& g) {
  if (g.player_recno < 1) return;
  const size_t t = day_slot(g.t.day_played);
  g.player.daily_scores[t] = to_fixed(g.t.day_score);
  g.player.month_score = to_fixed(g.t.money);
  g.player.loans = saturate16(g.t.loans_total);
  g.player.daily_losses[t] = saturate16(g.t.day_losses);
  write_player(g.s, g.player_recno, g.player);
}

void update_champions(Game& g) {
  update_champions(g.s, g.champs, g.player, g.player_recno, g.t.day_played);
}

void show_champions(Game& g, bool save_first) {
  if (save_first) save_player(g);
  show_standings(g.s, g.champs);
}

}  // namespace rb
