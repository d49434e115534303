/*
 * Runs the screens around a game: the opening menu that leads to play, standings, help or leaving,
 * the two quit prompts, and the calendar on which an extra day is chosen. Answers come back
 * through the session's in_key, so each read has to be examined before the next one. Leaving goes
 * through end_session with the exit reason set first, while the menu simply returns when play is
 * chosen. The calendar draws and accepts days by the same day_status.
 */
#include "game/menu.h"

#include <string>

#include "door/calendar.h"
#include "door/input.h"
#include "door/numbers.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "door/session_end.h"
#include "door/title_help.h"
#include "game/board.h"
#include "game/player.h"

namespace rb {

namespace {

void clear_screen(Session& s) {
  s.d.out_text.clear();
  door_print(s, 1, 1, 16, 0, 0);
}

// Waits for "Y" or "N" among keys of the given class; returns true for "Y".
bool yes_or_no(Session& s, int16_t char_class) {
  for (;;) {
    door_get_key(s, char_class);
    const std::string key = upper(s.d.in_key);
    if (key == "Y") return true;
    if (key == "N") return false;
  }
}

}  // namespace

void opening_menu(Game& g) {
  Session& s = g.s;
  DoorState& d = s.d;
  for (;;) {
    d.hotkey_mode = -1;
    d.hot_keys = "1234567A";
    show_screen(s, 25, -1);
    bool shown_again = false;
    while (!shown_again) {
      std::string choice;
      if (d.hotkey_mode) {
        // A key pressed while the menu was drawn is the first choice.
        d.hotkey_mode = 0;
        // If this matches no choice, nothing is redrawn; the mode is now 0, so the next pass waits
        // for a key.
        choice = d.in_key;
      } else {
        door_get_key(s, 1);
        choice = d.in_key;
      }
      choice = upper(choice);
      if (choice == "1") {
        clear_screen(s);
        return;
      }
      if (choice == "2") {
        show_champions(g, false);
        shown_again = true;
      } else if (choice == "3") {
        show_help(s, 15);
        shown_again = true;
      } else if (choice == "4") {
        // Comes back only after "N"; shown_again stays false because the prompt has been blanked
        // and the menu is still on screen.
        quit_before_playing(g);
      } else if (choice == "A") {
        d.ansi_mode = d.ansi_mode == 1 ? 2 : 1;
        shown_again = true;
      }
    }
  }
}

void quit_before_playing(Game& g) {
  Session& s = g.s;
  show_screen(s, 35, 0);
  if (yes_or_no(s, 2)) {
    clear_screen(s);
    s.d.exit_reason = 3;
    end_session(s, 3);
  }
  print_at(s, 17, 25, 14, 0, std::string(40, ' '));
}

void quit_after_playing(Game& g) {
  Session& s = g.s;
  s.d.clock_shown = 0;
  clear_message_panel(s);
  show_screen(s, 41, 0);
  // Only "Y" goes through show_champions, which saves the player before showing the standings;
  // both answers then end the session with reason 4.
  if (yes_or_no(s, 1)) show_champions(g, true);
  clear_screen(s);
  s.d.exit_reason = 4;
  end_session(s, 4);
}

// Later tests override earlier ones: a flag of -1 with 3 of 10 hands played becomes 2, and a day
// after today becomes 1 whatever its record says, unless allow_future is set.
int16_t day_status(const PlayerRecord& p, int16_t day, bool allow_future, int16_t today) {
  const auto d = static_cast<size_t>(day);
  int16_t status = p.played_flags[d];
  if (status != 0 && p.hands_played[d] < p.hands_allowed[d]) status = 2;
  if (day > today && !allow_future) status = 1;
  return status;
}

// With the 1st on a Wednesday (3), day 1 has index 3 and lands at row 7, column 31; day 5 has
// index 7 and wraps to row 8, column 19.
CalendarCell calendar_cell(int16_t day, int16_t first_weekday) {
  const int16_t index = static_cast<int16_t>(first_weekday + day - 1);
  return {static_cast<int16_t>(7 + index / 7), static_cast<int16_t>(19 + 4 * (index % 7))};
}

int16_t month_calendar(Game& g, bool allow_future, int16_t extra_days, int16_t today) {
  Session& s = g.s;
  PlayerRecord& p = g.player;
  const std::string date = g.date();
  const int16_t month = date_month(date);
  const int16_t n = days_in_month(date);

  show_screen(s, 53, -1);
  show_screen(s, 30, 0);
  // The start column shifts with the length of the month's name, to keep the title roughly
  // centred.
  const int16_t title_col = month == 9 ? 23 : (month >= 5 && month <= 7) ? 26 : 25;
  print_at(s, 3, title_col, 14, 0, "Month Of " + month_name(month));
  print_at(s, 14, 18, 14, 0, (extra_days >= 0 && extra_days < 10 ? "0" : "") + std::to_string(extra_days));

  const int16_t w = first_weekday(month, date_year(date));
  for (int16_t day = 1; day <= n; ++day) {
    const CalendarCell at = calendar_cell(day, w);
    const std::string number = (day < 10 ? " " : "") + std::to_string(day);
    if (day == today) {
      print_at(s, at.row, at.col, 0, 7, number);
      print_here(s, -1, 0, "");
    } else {
      print_at(s, at.row, at.col, 15, 0, number);
    }
    switch (day_status(p, day, allow_future, today)) {
      case 0: print_here(s, 2, -1, "o"); break;
      case -1: print_here(s, 12, -1, "x"); break;
      case 2: print_here(s, 14, -1, "h"); break;
      default: print_here(s, 5, -1, "u"); break;
    }
  }

  clear_message_panel(s);
  show_screen(s, 31, 0);
  if (!yes_or_no(s, 2)) {
    clear_message_panel(s);
    return 0;
  }
  clear_message_panel(s);
  show_screen(s, 32, 0);

  const int16_t last = allow_future ? n : today;
  for (;;) {
    s.d.out_text.clear();
    door_get_input(s, 15, 78, 15, 0, 2, 3, 1);
    // A sysop chat ends the read without an answer: ask for the day again
    // rather than take it as "no day" and end the session.
    if (s.d.in_key == "END_CHAT") continue;
    const int16_t chosen = int16_value(s.d.in_key);
    if (chosen == 0) return 0;
    if (chosen >= 1 && chosen <= last && chosen <= 31) {
      const auto slot = static_cast<size_t>(chosen);
      // A begun day also carries the flag -1, so status 2 is what lets it through; a day played
      // out is refused and asked for again.
      if (day_status(p, chosen, allow_future, today) == 2 || p.played_flags[slot] != -1) {
        p.played_flags[slot] = -1;
        return chosen;
      }
    }
    print_at(s, 20, 27, -1, -1, "  ");
  }
}

}  // namespace rb
