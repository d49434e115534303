#include "game/end_of_hands.h"

#include <algorithm>
#include <string>

#include "door/input.h"
#include "door/numbers.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "game/board.h"
#include "game/dice.h"
#include "game/table.h"
#include "game/menu.h"
#include "game/player.h"
#include "records/records.h"

namespace rb {

namespace {

// Waits for one of `keys` (letters, digits and space are read; case does not
// matter) and returns it upper-cased.
char choose(Session& s, std::string_view keys) {
  for (;;) {
    door_get_key(s, 1);
    const std::string key = upper(s.d.in_key);
    if (key.size() == 1 && keys.find(key[0]) != std::string_view::npos) return key[0];
  }
}

void blank_calendar_area(Session& s) {
  set_colour(s, -1, 0);
  clear_lines(s, 7, 34, 22);
}

// The caller chose to go on to an extra day and none can be had: they are
// told so before the table closes, not only asked about the standings.
[[noreturn]] void no_extra_day_open(Game& g) {
  Session& s = g.s;
  clear_message_panel(s);
  print_at(s, 10, 60, 15, 0, "NO EXTRA DAY");
  print_at(s, 12, 60, 7, 0, "No extra day is open");
  print_at(s, 13, 60, 7, 0, "to you today.");
  door_wait(s, 3, true);
  quit_after_playing(g);
}

}  // namespace

Step end_of_hands_menu(Game& g) {
  Session& s = g.s;
  clear_message_panel(s);

  if (!hands_used_up(g)) {
    print_at(s, 13, 23, 15, 0, std::to_string(hands_left(g)));
    show_screen(s, 39, 0);
    switch (choose(s, "PCQ")) {
      case 'P':
        save_player(g);
        return Step::StartTable;
      case 'C':
        clear_message_panel(s);
        g.t.redraw_board = -1;
        return Step::ShowBoard;
      default:
        save_player(g);
        update_champions(g);
        quit_after_playing(g);
    }
  }

  show_screen(s, 42, 0);
  if (choose(s, "CQ") == 'C') {
    save_player(g);
    update_champions(g);
    return Step::StartExtraDay;
  }
  clear_message_panel(s);
  quit_after_playing(g);
}

Step start_extra_day(Game& g) {
  Session& s = g.s;
  GameConfig& cfg = s.cfg;
  GameTable& t = g.t;

  // Days ahead wait until every missed day is played.
  if (g.missed_days > 0) {
    cfg.play_ahead_day = 32;
  } else if (t.today < cfg.play_ahead_day) {
    no_extra_day_open(g);
  }
  // The allowance is per calendar day: extra days taken in an earlier session
  // today count as well as this session's.
  if (cfg.extra_days <= std::max(g.extra_days_started, g.player.extra_days_used)) no_extra_day_open(g);

  if (g.extra_day_mode == 0) {
    clear_message_panel(s);
    show_screen(s, 43, 0);
    for (;;) {
      door_get_key(s, 1);
      const std::string key = upper(s.d.in_key);
      if (key == "N") quit_after_playing(g);
      if (key == "Y") break;
    }
    blank_calendar_area(s);
  }

  const int16_t day = month_calendar(g, t.today >= cfg.play_ahead_day, cfg.extra_days, t.today);
  if (day == 0) quit_after_playing(g);

  const auto slot = static_cast<size_t>(day);
  PlayerRecord& p = g.player;
  if (p.extra_days_used < INT16_MAX) ++p.extra_days_used;
  cfg.play_ahead_day = g.play_ahead_saved;
  --g.missed_days;
  t.day_played = day;
  t.day_score = table_dollars(p.daily_scores[slot]);
  if (p.hands_played[slot] == 0) ++p.days_played;
  ++g.extra_days_started;
  save_player(g);
  t.redraw_board = 0;
  g.extra_day_mode = 0;
  blank_calendar_area(s);
  clear_message_panel(s);
  // A day started before goes on with the hands it has left.
  t.hand_countdown = hands_left(g);
  return Step::StartTable;
}

}  // namespace rb
