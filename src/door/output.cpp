#include "door/output.h"

#include "platform/errors.h"

#include <algorithm>
#include <string>

#include "door/input.h"
#include "door/numbers.h"
#include "door/screen_library.h"

namespace rb {

namespace {

constexpr char kEsc = '\x1b';

// ANSI colour numbers in PC colour order (blue and red, cyan and brown swap).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string fg_sequence(int f) {
  return std::string(1, kEsc) + (f >= 8 ? "[1;3" : "[0;3") + std::to_string(kAnsiColour[f & 7]) + "m";
}

std::string bg_sequence(int b) { return std::string(1, kEsc) + "[4" + std::to_string(kAnsiColour[b]) + "m"; }

std::string position_sequence(int row, int col) {
  return std::string(1, kEsc) + "[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// A monochrome local adapter shows only black, light grey, dark grey and white.
int mono_local_fg(int f) {
  if (f == 0) return 0;
  if (f <= 7) return 7;
  if (f == 8) return 8;
  return 15;
}

}  // namespace

void set_colour(Session& s, int16_t fg, int16_t bg) {
  DoorState& d = s.d;
  int f = fg;
  int b = bg;

  if (d.ansi_mode == 2) {
    if (f >= 0) {
      if (f == 0) f = (b == 7) ? 0 : 7;
      else if (f <= 7) f = 7;
      else if (f >= 9 && f <= 15) f = 15;
    }
    if (b >= 0 && b <= 6) b = 0;
  }

  std::string fseq, bseq;
  if (f >= 0 && f <= 15) {
    s.screen.set_foreground(f);
    d.cur_fg = static_cast<int16_t>(f);
    fseq = fg_sequence(f);
  } else if (f == 16) {
    fseq = std::string(1, kEsc) + "[2J";
  }

  // The normal-intensity sequences start with "0;", which resets the
  // caller's background, so the current one is sent again.
  if ((f >= 0 && f <= 7) || f >= 16) {
    if (d.cur_bg != 0 && b < 0) b = d.cur_bg;
  }

  if (b >= 0 && b <= 7) {
    s.screen.set_background(b);
    d.cur_bg = static_cast<int16_t>(b);
    bseq = bg_sequence(b);
  }

  if (d.local_adapter == 2) {
    // Local copies: the inverse-video choice must not change what is sent,
    // nor turn a screen clear into a plain colour change.
    int lf = f, lb = b;
    if (lf >= 0) {
      if (lb > 0) {
        lf = 0;
        lb = 7;
      }
      if (lf <= 15) s.screen.set_foreground(mono_local_fg(lf));
    }
    if (lb >= 0 && lb <= 7) s.screen.set_background(lb == 7 ? 7 : 0);
  }

  std::string text;
  if (f == 16) {
    text = bseq + fseq;  // the caller's screen clears in the new background
    s.screen.clear_window();
  } else {
    text = fseq + bseq;
  }

  if (!d.local_mode) {
    check_carrier(s);
    if (!d.local_mode) s.link.serial_send(text);
  }
}

void door_print(Session& s, int16_t row, int16_t col, int16_t fg, int16_t bg, int16_t line_mode) {
  DoorState& d = s.d;
  set_colour(s, fg, bg);
  check_carrier(s);

  if (d.out_text == "\x07" && !d.local_mode) d.out_text.clear();  // remote sessions never beep

  std::string r;
  if (row > 0) r = position_sequence(row, col);

  if (d.out_text.size() >= 2 && d.out_text[0] == kEsc && d.out_text[1] == 'J') {
    // Cursor forward: the caller's cursor moves, the local screen gets blanks.
    int n = std::max<int>(0, int16_value(std::string_view(d.out_text).substr(2)));
    r = std::string(1, kEsc) + "[" + std::to_string(n) + "C";
    d.out_text.assign(static_cast<size_t>(n), ' ');
  } else {
    r += d.out_text;
  }
  if (line_mode > 0) r += "\r\n";

  if (row > 0) {
    s.screen.move_to(row, col);
    s.screen.show_cursor(false);
  }
  s.screen.print(d.out_text);
  if (line_mode > 0) s.screen.newline();

  if (!d.local_mode) s.link.serial_send(r);
  d.out_text.clear();

  if (d.hotkey_mode) d.in_key = d.local_mode ? local_key(s) : remote_key(s);
}

void door_print_here(Session& s, int16_t fg, int16_t bg) { door_print(s, -1, -1, fg, bg, 0); }

void print_at(Session& s, int16_t row, int16_t col, int16_t fg, int16_t bg, std::string_view text) {
  s.d.out_text = text;
  door_print(s, row, col, fg, bg, 0);
}

void print_here(Session& s, int16_t fg, int16_t bg, std::string_view text) {
  s.d.out_text = text;
  door_print_here(s, fg, bg);
}

void clear_lines(Session& s, int16_t top, int16_t col, int16_t bottom) {
  DoorState& d = s.d;
  const int blanks = std::max(0, 81 - std::clamp<int>(col, 1, Screen::kCols));
  for (int row = top; row <= bottom; ++row) {
    if (!d.local_mode) {
      check_carrier(s);
      if (!d.local_mode)
        s.link.serial_send(position_sequence(row, col) + std::string(1, kEsc) + "[K");
    }
    s.screen.move_to(row, col);
    s.screen.show_cursor(false);
    s.screen.print(std::string(static_cast<size_t>(blanks), ' '));
  }
  d.out_text.clear();
}

void check_carrier(Session& s) {
  DoorState& d = s.d;
  if (!d.port_open || d.local_mode) return;
  if (!s.link.serial_carrier_lost()) return;
  d.local_mode = -1;  // nothing more is sent; the rest of the session is local
  if (s.exiting) return;  // the save in progress must finish
  s.screen.set_window(1, Screen::kRows);
  d.exit_reason = 8;
  try {
    show_screen(s, 21, -1);
  } catch (const RuntimeError&) {
    // The notice is for the sysop; the player's save that follows matters more.
  }
  throw SessionEnd{8};
}

ScreenCellInfo read_screen_cell(Session& s, int16_t row, int16_t col) {
  Cell c = s.screen.cell(row, col);
  int16_t fg = static_cast<int16_t>(c.attr % 16);
  return ScreenCellInfo{c.ch, c.attr, fg, static_cast<int16_t>((c.attr - fg) / 16)};
}

}  // namespace rb
