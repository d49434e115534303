#pragma once
// The line editor used by SETUP and EDIT on the local console: edits a field
// in place at its position and attribute without changing its length.
// Returns the key that ended editing: 13 Enter, 27 Esc, or 256 + scan code for
// an extended key (Up 328, Down 336, Alt+Left 411, Alt+Right 413).
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen.h"

namespace rb {

namespace edit_option {
constexpr int kUpperCase = 1;     // letters are forced to upper case
constexpr int kDigitsOnly = 2;    // only 0-9 are accepted
constexpr int kReturnOnExtended = 128;  // any unhandled extended key ends editing
}  // namespace edit_option

namespace edit_key {
constexpr int kEnter = 13, kEsc = 27, kUp = 328, kDown = 336, kAltLeft = 411, kAltRight = 413;
}  // namespace edit_key

class LineEditor {
 public:
  LineEditor(Screen& screen, Console& console, Clock& clock)
      : screen_(screen), console_(console), clock_(clock) {}
  // `text` keeps its length; the caller pads it to the field's width.
  int edit_field(std::string& text, int row, int col, uint8_t attr, int options);
  // Waits for one local key: its character code, or 256 + scan code.
  int read_key();
  // The next edit_field starts with the cursor on this position (0-based).
  void set_edit_cursor(int position) { start_pos_ = position; }

 private:
  Screen& screen_;
  Console& console_;
  Clock& clock_;
  int start_pos_ = 0;
  bool insert_ = false;
};

}  // namespace rb
