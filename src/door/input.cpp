#include "door/input.h"

#include "platform/signals.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "door/calendar.h"
#include "door/chat.h"
#include "door/numbers.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "door/session_end.h"

namespace rb {

namespace {

constexpr int32_t kIdleLimit = 300;
constexpr char kEsc = '\x1b';

bool is_extended(const std::string& k) { return k.size() == 2 && k[0] == '\0'; }

char ext_code(const std::string& k) {
  char c = k[1];
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Key names the sysop's cursor keys stand for in a local session.
const char* key_name(char code) {
  switch (code) {
    case 'M': return "ARROW_RT";
    case 'K': return "ARROW_LF";
    case 'H': return "ARROW_UP";
    case 'P': return "ARROW_DN";
    case 'G': return "HOME";
    case 'O': return "END";
    case 'I': return "PAGE_UP";
    case 'Q': return "PAGE_DN";
    case 'R': return "INSERT";
    case 'S': return "DELETE";
    default: return nullptr;
  }
}

// The sysop's function keys. Returns true when the key was one of them.
bool sysop_key(Session& s, char code) {
  switch (code) {
    case ';':
      time_up(s);
      return true;
    case '<':
      time_down(s);
      return true;
    case 'A':
      s.d.chat_done = -1;
      sysop_chat(s);
      return true;
    case 'D':
      s.d.exit_reason = 10;
      throw SessionEnd{10, true};
    default:
      return false;
  }
}

bool in_class(const std::string& key, int16_t char_class) {
  const char* accepted = nullptr;
  switch (char_class) {
    case 1: accepted = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ "; break;
    case 2: accepted = "ABCDEFGHIJKLMNOPQRSTUVWXYZ "; break;
    case 3: accepted = "0123456789"; break;
    default: return true;
  }
  if (key.size() != 1) return false;  // a key name is no character of a class
  return std::string_view(accepted).find(upper(key)) != std::string_view::npos;
}

// Seconds from now until the rounded session time next changes, so that the
// status-line minute is redrawn on time while the loop sleeps.
double until_next_second(Session& s) {
  double t = session_time(s);
  double next = std::floor(t + 0.5) + 0.5;
  return std::clamp(next - t + 0.001, 0.001, 1.0);
}

// Days since 1 January 1970 of a mm-dd-yyyy date.
int32_t day_number(std::string_view date) {
  int y = date_year(date), m = date_month(date);
  const int d = date_day(date);
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void low_time_warning(Session& s) {
  DoorState& d = s.d;
  d.warning_due = 0;
  if (!d.clock_shown) return;
  print_at(s, 18, 44, 12, 0, "Warning ! ");
  print_here(s, -1, -1, "\x07");
  print_here(s, 15, -1, std::to_string(d.minutes_remaining));
  print_here(s, -1, -1, "\x07");
  print_here(s, 12, -1, " Minutes Remaining");
  print_here(s, -1, -1, "\x07");
  door_wait(s, 3, true);
  print_at(s, 18, 44, 0, -1, std::string(30, ' '));
}

// Draws on the sysop's status lines (outside the text window) in black on
// light grey, then puts the cursor, the window and the colours back.
template <class Draw>
void on_status_line(Session& s, Draw draw) {
  const int16_t fg = s.d.cur_fg, bg = s.d.cur_bg;
  const int row = s.screen.row(), col = s.screen.col();
  const int top = s.screen.window_top(), bottom = s.screen.window_bottom();
  s.screen.set_window(1, Screen::kRows);
  s.screen.set_colours(0, 7);
  s.screen.show_cursor(false);
  draw();
  s.screen.set_window(top, bottom);
  s.screen.move_to(row, col);
  s.screen.show_cursor(true);
  s.d.cur_fg = fg;
  s.d.cur_bg = bg;
  s.d.out_text.clear();
  door_print(s, static_cast<int16_t>(row), static_cast<int16_t>(col), fg, bg, 0);
}

}  // namespace

std::string local_key(Session& s) { return s.console.read_key(); }

int32_t now_seconds(Session& s) { return static_cast<int32_t>(std::lround(s.clock.time_of_day())); }

double session_time(Session& s) { return s.clock.steady() + s.d.steady_offset; }

int32_t session_seconds(Session& s) { return static_cast<int32_t>(std::lround(session_time(s))); }

double wall_time(Session& s) {
  const int32_t today = s.d.session_day ? day_number(s.clock.date_text()) : 0;
  return s.clock.time_of_day() + (today - s.d.session_day) * 86400.0;
}

void start_session_clock(Session& s) {
  s.d.steady_offset = s.clock.time_of_day() - s.clock.steady();
  s.d.session_day = day_number(s.clock.date_text());
}

std::string remote_key(Session& s) {
  if (!s.d.port_open) return {};
  // Bytes are taken one at a time until they make a whole key. A caller's
  // cursor and editing keys come back by the names the sysop's have in a
  // local session; function and Alt keys mean nothing from a caller (the
  // sysop's keys are the sysop's alone) and are skipped. A skipped key ends
  // the pass as no key does, and so do many bytes that make no key (a key is
  // a few bytes at most): a caller who never stops sending such bytes still
  // leaves the waiting loops their look at the carrier, the clock and the
  // sysop's keys.
  constexpr int kBytesWithoutAKey = 64;
  for (int fed = 0;;) {
    std::string k = s.caller_keys.next(s.clock.steady());
    if (k.empty()) {
      if (fed == kBytesWithoutAKey || !s.link.serial_data_waiting()) return {};
      s.caller_keys.feed(static_cast<char>(s.link.serial_read()), s.clock.steady());
      ++fed;
      continue;
    }
    if (!is_extended(k)) return k;
    if (const char* name = key_name(k[1])) return name;
    return {};
  }
}

void flush_input(Session& s) {
  DoorState& d = s.d;
  // Until nothing is left: a skipped key comes back as no key while more may
  // be waiting behind it. What is waiting, not a stream that never ends: a
  // line that keeps sending leaves it to the wait that follows, where the
  // sysop's keys and the clock still count.
  constexpr int kMostKeys = 4096;
  auto more_waiting = [&] { return !d.local_mode && d.port_open && s.link.serial_data_waiting(); };
  int keys = 0;
  do {
    d.in_key.clear();
    check_carrier(s);
    d.in_key = local_key(s);
    if (!d.local_mode) d.in_key = remote_key(s);
  } while ((!d.in_key.empty() || more_waiting()) && ++keys < kMostKeys);
}

void door_get_input(Session& s, int16_t row, int16_t col, int16_t fg, int16_t bg, int16_t max_len,
                    int16_t char_class, int16_t echo_mode) {
  DoorState& d = s.d;
  int c = col;
  std::string buffer;
  int n = 0;
  bool from_default = false;

  set_colour(s, fg, bg);
  if (!d.out_text.empty() && row > 0) {
    buffer = d.out_text;
    from_default = true;
    n = static_cast<int>(buffer.size());
    if (max_len > 0 && d.out_text.size() < static_cast<size_t>(max_len)) d.out_text.resize(max_len, ' ');
    door_print(s, row, static_cast<int16_t>(c), -1, -1, -1);
    c += n;
    door_print(s, row, static_cast<int16_t>(c), fg, bg, 0);
    s.screen.show_cursor(true);
  } else if (!d.out_text.empty()) {
    door_print(s, -1, -1, -1, -1, -1);
  } else if (max_len > 1) {
    d.out_text.assign(static_cast<size_t>(max_len), ' ');
    door_print(s, row, static_cast<int16_t>(c), fg, bg, 0);
    door_print(s, row, static_cast<int16_t>(c), fg, bg, 0);
    s.screen.show_cursor(true);
  }

  d.idle_since = session_seconds(s);

  // Typed-ahead local keys are dropped; the sysop's function keys still act.
  for (std::string k = local_key(s); !k.empty(); k = local_key(s))
    if (is_extended(k)) sysop_key(s, ext_code(k));

  for (;;) {
    if (!d.local_mode && session_seconds(s) - d.idle_since >= kIdleLimit) {
      door_print(s, 1, 1, 16, 0, -1);
      print_at(s, 1, 1, 15, -1, "No input in ");
      print_here(s, 4, -1, "5");
      print_here(s, 15, -1, " minutes! ");
      d.exit_reason = 7;
      end_session(s, 7);
    }
    check_carrier(s);
    // A game at the local console ends like a lost call when its terminal
    // goes: the sysop's window closed, the door told to stop, or the
    // keyboard's input ended. Left waiting, it would sit out its time limit.
    if (d.local_mode && !d.port_open && (hangup_received() || s.console.input_ended()))
      end_session(s, 8);
    update_time(s, false, false);
    if (d.warning_due) {
      const int16_t fg_kept = d.cur_fg, bg_kept = d.cur_bg;
      low_time_warning(s);
      d.cur_fg = fg_kept;
      d.cur_bg = bg_kept;
      door_print_here(s, d.cur_fg, d.cur_bg);
    }
    if (d.chat_done) {
      d.chat_done = 0;
      d.in_key = "END_CHAT";
      return;
    }

    d.in_key.clear();
    std::string k = local_key(s);
    if (is_extended(k)) {
      const char code = ext_code(k);
      if (!sysop_key(s, code)) {
        if (code == '%') {
          toggle_keybrd(s);
        } else if (const char* name = key_name(code); name && d.local_mode) {
          d.in_key = name;
          return;
        }
      }
      k.clear();
    }
    if (k.empty()) {
      if (!d.local_mode) d.in_key = remote_key(s);
    } else {
      d.in_key = k;  // in a remote session the sysop's typing counts as the caller's
    }

    if (d.in_key.empty()) {
      s.wait(until_next_second(s));
      continue;
    }

    d.idle_since = session_seconds(s);  // every key counts, also one refused below

    // A caller's cursor key (a key name) has no place in a line.
    if (max_len > 1 && d.in_key.size() > 1) continue;

    if (max_len > 1 && (d.in_key == "\b" || d.in_key == "\x07")) {
      from_default = false;
      if (buffer.empty()) continue;
      buffer.pop_back();
      --n;
      --c;
      s.screen.print(d.local_erase);
      if (!d.local_mode) s.link.serial_send(d.remote_erase);
      continue;
    }

    if (d.in_key == "\r") {
      if (max_len > 1) d.in_key = buffer;
      return;
    }

    if (!in_class(d.in_key, char_class)) continue;

    if (max_len <= 1) return;

    if (from_default) {
      // The first accepted key replaces the whole default.
      const int len = static_cast<int>(buffer.size());
      d.out_text.assign(static_cast<size_t>(len), ' ');
      n -= len;
      c -= len;
      door_print(s, row, static_cast<int16_t>(c), fg, bg, 0);
      // Without per-key positions the caller's cursor must come back too.
      if (echo_mode != 1) door_print(s, row, static_cast<int16_t>(c), -1, -1, 0);
      buffer.clear();
      from_default = false;
    }

    if (n >= max_len) continue;

    buffer += d.in_key;
    if (row > 0) s.screen.move_to(row, c);
    s.screen.show_cursor(true);
    s.screen.print(d.in_key);
    if (!d.local_mode) {
      check_carrier(s);
      std::string r;
      if (echo_mode == 1)
        r = std::string(1, kEsc) + "[" + std::to_string(row) + ";" + std::to_string(c) + "H";
      s.link.serial_send(r + d.in_key);
    }
    ++n;
    ++c;
  }
}

void door_get_key(Session& s, int16_t char_class) { door_get_input(s, -1, -1, -1, -1, 1, char_class, 0); }

void door_wait(Session& s, double seconds, bool key_ends) {
  DoorState& d = s.d;
  // A caller who hangs up during a pause only ends it: the session then
  // leaves with the reason it was about to leave with ("Already Played
  // Today" after its screen), or notices the loss at its next print.
  auto gone = [&] { return !d.local_mode && d.port_open && s.link.serial_carrier_lost(); };
  if (key_ends) {
    if (gone()) return;
    flush_input(s);
  }
  // Measured on the steady clock: a pause that ends just past midnight, or
  // one the system clock is set during, lasts as long as it was asked to.
  const double end = s.clock.steady() + seconds;
  for (;;) {
    const double remaining = end - s.clock.steady();
    if (!(remaining > 0)) return;
    if (key_ends) {
      d.in_key = local_key(s);
      if (!d.local_mode) d.in_key = remote_key(s);
      if (!d.in_key.empty()) return;
      if (gone()) return;  // no key can come now
    }
    // Told to stop at the local console: the pause is cut short and the
    // next wait for a key ends the program.
    if (d.local_mode && !d.port_open && hangup_received()) return;
    s.wait(remaining, key_ends);
  }
}

int32_t seconds_left(Session& s) {
  const DoorState& d = s.d;
  // The time used is counted on the steady clock, so it runs on past
  // midnight in one count and setting the system clock neither ends the
  // session nor gives it time.
  int32_t left = d.session_end - session_seconds(s);
  if (s.cfg.multi_node) {
    // Nodes share the day's files, so a multi-node session ends by the wall
    // clock's midnight (23:59:55, or the end a sysop's F1 moved past it)
    // whatever the steady count says.
    const int32_t wall = static_cast<int32_t>(std::lround(wall_time(s)));
    left = std::min(left, std::max<int32_t>(86395, d.session_end) - wall);
  }
  return left;
}

void update_time(Session& s, bool force, bool no_warning) {
  DoorState& d = s.d;
  const int32_t now = session_seconds(s);
  d.seconds_allowed = seconds_left(s);
  d.minutes_remaining = static_cast<int32_t>(std::floor(d.seconds_allowed / 60.0));
  if (!force && d.minutes_shown == d.minutes_remaining) return;
  d.minutes_shown = d.minutes_remaining;

  if (d.seconds_allowed <= 0) {
    d.exit_reason = 9;
    if (d.door_phase == 2) {
      show_screen(s, 23, -1);
      end_session(s, 9);
    }
  }

  on_status_line(s, [&] {
    std::string text = (d.minutes_remaining >= 0 ? " " : "") + std::to_string(d.minutes_remaining);
    // Columns 77-80 are all there is: a fifth character would wrap onto row 25.
    s.screen.move_to(24, 77);
    s.screen.print(pad_right(text, 4));
  });

  if (d.clock_shown) {
    if (d.door_phase == 2 && d.clock_elapsed_row != 0) {
      const int32_t elapsed = static_cast<int32_t>(std::lround((now - d.session_start) / 60.0));
      const int16_t fg = d.cur_fg, bg = d.cur_bg;
      const int row = s.screen.row(), col = s.screen.col();
      print_at(s, d.clock_elapsed_row, d.clock_elapsed_col, d.clock_fg, d.clock_bg,
               std::to_string(elapsed) + " ");
      print_at(s, d.clock_left_row, d.clock_left_col, d.clock_fg, d.clock_bg,
               std::to_string(d.minutes_remaining) + (d.minutes_remaining < 10 ? " " : ""));
      s.screen.move_to(row, col);
      s.screen.show_cursor(true);
      s.d.out_text.clear();
      door_print(s, static_cast<int16_t>(row), static_cast<int16_t>(col), fg, bg, 0);
    }
    if (d.minutes_remaining < 4 && !no_warning) d.warning_due = -1;
  }
}

void time_up(Session& s) {
  DoorState& d = s.d;
  const double tod = s.clock.time_of_day();
  int32_t limit;
  if (s.cfg.multi_node) {
    // Counted from the session's own day: past midnight there is no time
    // left before it, not most of a new day.
    limit = static_cast<int32_t>(std::lround(86400 - wall_time(s) - 5));
  } else {
    limit = std::min<int32_t>(static_cast<int32_t>(std::lround(86400 - tod)), 5940);
  }
  if (d.seconds_allowed < limit && d.seconds_allowed < 5880) {
    d.minutes_remaining += 1;
    d.seconds_allowed += 60;
    d.session_end += 60;
    d.idle_since = session_seconds(s);
  }
  update_time(s, true, true);
}

void time_down(Session& s) {
  DoorState& d = s.d;
  if (d.seconds_allowed > 60) {
    d.minutes_remaining -= 1;
    d.seconds_allowed -= 60;
    d.session_end -= 60;
    d.idle_since = session_seconds(s);
  }
  update_time(s, true, false);
}

void toggle_keybrd(Session& s) {
  s.d.keybrd_shown = s.d.keybrd_shown ? 0 : -1;
  on_status_line(s, [&] {
    s.screen.move_to(24, 64);
    s.screen.print(s.d.keybrd_shown ? "KeyBrd" : "      ");
  });
}

}  // namespace rb
