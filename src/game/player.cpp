#include "game/player.h"

#include <algorithm>

#include "door/calendar.h"
#include "door/input.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "door/session_end.h"
#include "platform/clock_text.h"
#include "records/month.h"
#include "records/player_file.h"
#include "records/record_files.h"
#include "records/standings.h"

namespace rb {

void month_maintenance(Game& g) {
  Session& s = g.s;
  const std::string date = s.clock.date_text();
  g.t.today = date_day(date);
  g.t.day_played = g.t.today;
  g.folder_date.clear();
  g.champs = month_maintenance(s, g.t.today);
  g.month_began = g.champs.last_champ_date;
  if (!month_closed_under(date, g.month_began)) return;
  // Another node, its clock minutes ahead, has opened the next month: this
  // node's caller plays there at once, on the day the folder has reached,
  // rather than wait for this clock to get there.
  const std::string& began = g.month_began;
  const int16_t day = std::clamp<int16_t>(g.champs.maint_day, 1, days_in_month(began));
  g.folder_date = clock_text::date_of(date_year(began), date_month(began), day);
  g.t.today = day;
  g.t.day_played = day;
}

bool load_player(Game& g) {
  LoadedPlayer r = find_or_create_player(g.s, g.t.day_played, g.month_began, g.folder_date);
  if (r.month_closed) return false;
  g.player = std::move(r.record);
  g.player_recno = r.recno;
  g.t.new_player = r.created ? -1 : 0;
  g.hands_left_today = r.hands_left;

  // Days of the month the player may still take as extra days: missed ones
  // up to today and the ones ahead.
  const int16_t today = g.t.today;
  const int16_t last_day = days_in_month(g.date());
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
  // closed month's file: the save is not carried into the next month's but
  // counted in the month the session began in.
  if (!write_player(g.s, g.player_recno, g.player, g.month_began))
    count_in_closed_month(g.s, g.player, g.player_recno, g.month_began);
}

void update_champions(Game& g) {
  update_champions(g.s, g.champs, g.player, g.player_recno, g.t.day_played, g.month_began);
}

void show_champions(Game& g, bool save_first) {
  if (save_first) save_player(g);
  show_standings(g.s, g.champs);
}

}  // namespace rb
