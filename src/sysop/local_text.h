#pragma once
// Drawing for the sysop's tools, which use the local screen only.
#include <string_view>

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

}  // namespace rb
