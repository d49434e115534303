#include "game/table.h"

#include <cstdint>
#include <string>

#include "door/config.h"
#include "door/input.h"
#include "door/numbers.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "door/session_end.h"
#include "door/title_help.h"
#include "game/board.h"
#include "game/dice.h"
#include "game/end_of_hands.h"
#include "game/loans.h"
#include "platform/errors.h"
#include "game/menu.h"
#include "game/player.h"
#include "records/records.h"
#include "records/table_hold.h"

namespace rb {

void check_allowance(Game& g) {
  Session& s = g.s;
  if (g.hands_left_today) return;
  if (g.player.extra_days_used < s.cfg.extra_days) {
    if (g.missed_days > 0) {
      g.extra_day_mode = 1;
      return;
    }
    if (g.ahead_days > 0 && g.t.today >= s.cfg.play_ahead_day) {
      g.extra_day_mode = 2;
      return;
    }
  }
  show_screen(s, 44, -1);
  door_wait(s, 5, true);
  s.d.exit_reason = 2;
  end_session(s, 2);
}

void set_identity(Session& s) {
  s.d.game_title = "Rattle-Bones";
  s.d.base_name = "RATLBONE";
  s.d.version_text = "1.3";
  s.d.copyright_text = "Copyright (C) 2026 The Rattle-Bones developers";
  s.d.clock_elapsed_row = 23;
  s.d.clock_elapsed_col = 14;
  s.d.clock_left_row = 23;
  s.d.clock_left_col = 27;
  s.d.clock_fg = 15;
  s.d.clock_bg = 5;
}

int32_t table_dollars(int64_t fixed) {
  const int64_t dollars = fixed_to_dollars(fixed);
  if (dollars < INT32_MIN || dollars > INT32_MAX) throw RuntimeError(kOutOfRange, "score beyond 32 bits");
  return static_cast<int32_t>(dollars);
}

void play(Game& g) {
  Session& s = g.s;
  s.d.door_phase = 2;
  s.d.clock_shown = 0;
  // Time that ran out during the start-up was only noted there, and the
  // minutes shown may not change again for most of a minute: the game does
  // not begin on it. (A multi-node session begun in the last seconds before
  // its midnight cut would otherwise play on into the next day.)
  if (seconds_left(s) <= 0) update_time(s, true, true);
  hold_table(s, g.table_hold);  // before any file is read for the player or written
  read_game_settings(s);
  g.t.hand_countdown = s.cfg.hands_per_day;
  g.play_ahead_saved = s.cfg.play_ahead_day;

  show_title_file(s);
  month_maintenance(g);
  while (!load_player(g)) month_maintenance(g);
  // The table's values come from the record before anything can end the
  // session: a caller who hangs up at the menu is saved with what they had,
  // not with an empty bankroll.
  g.t.money = table_dollars(g.player.month_score);
  g.t.day_score = table_dollars(g.player.daily_scores[static_cast<size_t>(g.t.day_played)]);
  g.t.loans_total = g.player.loans;
  g.t.day_losses = 0;
  // A caller back on a day already begun counts down the hands still left.
  g.t.hand_countdown = hands_left(g);
  // Every bankroll starts as the house's first loan. A player whose first
  // session ended before any table (left at the menu, hung up there) has
  // none yet: it is still given unasked, never asked for as a bankruptcy.
  if (g.t.loans_total == 0 && g.t.money < 1) g.t.new_player = -1;
  opening_menu(g);
  check_allowance(g);
  run_table(g, Step::StartTable);
}

Step start_table(Game& g) {
  Session& s = g.s;
  GameTable& t = g.t;
  clear_message_panel(s);
  t.stakes.fill(0);
  s.random.seed(s.clock.seed_nanos());
  t.cursor_row = 3;
  t.cursor_col = 10;
  t.cursor_spot = 1;
  t.bets_valid = -1;
  t.dice_total = 0;
  t.stake_total = 0;
  t.triplet = 0;
  t.day_losses = 0;
  // A refused loan ends the session; a taken one starts the table afresh.
  if (t.money < 1 && !house_loan(g)) return Step::StartTable;
  return Step::ShowBoard;
}

Step show_board(Game& g) {
  Session& s = g.s;
  GameTable& t = g.t;
  show_screen(s, 27, -1);
  print_at(s, 8, 62, 14, 0, add_commas(t.money));
  if (t.redraw_board) {
    // Only the money is drawn again; stakes reappear as they change.
    t.redraw_board = 0;
    return Step::CommandLoop;
  }
  if (hands_used_up(g)) return Step::EndOfHandsMenu;
  clear_all_bets(g);
  return show_money_and_check(g);
}

namespace {

// The cursor keys move the board's cursor as the keypad's digits do.
std::string board_key(const std::string& key) {
  if (key == "ARROW_UP") return "8";
  if (key == "ARROW_DN") return "2";
  if (key == "ARROW_LF") return "4";
  if (key == "ARROW_RT") return "6";
  return key;
}

}  // namespace

Step command_loop(Game& g) {
  Session& s = g.s;
  GameTable& t = g.t;
  for (;;) {
    door_get_key(s, 0);
    const std::string key = board_key(upper(s.d.in_key));
    if (key == "END_CHAT") {
      t.redraw_board = -1;
      return Step::ShowBoard;
    }
    if (key.size() != 1) continue;  // key names (arrows ...) are not commands
    switch (key[0]) {
      case '8':
      case '2':
      case '4':
      case '6':
        move_cursor(g, key[0]);
        break;
      case ' ':
        clear_message_panel(s);
        roll_dice(g);
        return settle_hand(g);
      case 'B':
        enter_bet(g);
        break;
      case 'C':
        clear_all_bets(g);
        return show_money_and_check(g);
      case 'D':
        return Step::EndOfHandsMenu;
      case 'H':
        show_help(s, 14);
        t.redraw_board = -1;
        return Step::ShowBoard;
      default:
        break;
    }
  }
}

Step table_step(Game& g, Step step) {
  switch (step) {
    case Step::StartTable: return start_table(g);
    case Step::ShowBoard: return show_board(g);
    case Step::CommandLoop: return command_loop(g);
    case Step::EndOfHandsMenu: return end_of_hands_menu(g);
    case Step::StartExtraDay: return start_extra_day(g);
  }
  return Step::CommandLoop;
}

void run_table(Game& g, Step first) {
  for (Step step = first;;) step = table_step(g, step);
}

}  // namespace rb
