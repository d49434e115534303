#pragma once
// Drawing for the sysop's tools, which use the local screen only, and the
// frame both tools run in.
#include <span>
#include <string_view>

#include "door/session.h"
#include "platform/screen.h"

namespace rb {

// Writes text into the cells from (row, col), cut at the right edge. Field
// values and names from files may hold any byte; none is taken as a control
// code, and nothing wraps or scrolls.
inline void put_text(Screen& screen, int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (c > Screen::kCols) break;
    if (c >= 1) screen.set_cell(row, c, Cell{static_cast<uint8_t>(text[i]), attr});
  }
}

// Light grey on black, and the screen cleared in it.
inline void clear_screen(Screen& screen) {
  screen.set_colours(7, 0);
  screen.clear_window();
}

// One line of a form's help: shown while field `field` is edited.
struct HelpLine {
  int field, row, col;
  const char* text;
};

inline void put_help(Screen& screen, std::span<const HelpLine> help, int field, uint8_t attr) {
  for (const HelpLine& h : help)
    if (h.field == field) put_text(screen, h.row, h.col, h.text, attr);
}

// Runs a sysop tool: nothing goes to a caller, and its screens use the whole
// screen (there are no status lines). A terminal too small for the form is
// refused before anything is read or written. The window is restored however
// the tool ends.
template <class Tool>
void run_local_tool(Session& s, Tool&& tool) {
  refuse_small_console(s.console, s.d.game_title);
  s.d.local_mode = -1;
  const int top = s.screen.window_top(), bottom = s.screen.window_bottom();
  s.screen.set_window(1, Screen::kRows);
  try {
    tool();
  } catch (...) {
    s.screen.set_window(top, bottom);
    throw;
  }
  s.screen.set_window(top, bottom);
}

}  // namespace rb
