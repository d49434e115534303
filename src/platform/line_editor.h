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
// A character typed first, before any cursor or editing key, replaces the
// whole field, as form editors do on entering a field: a value is typed anew,
// not over the old one (5 typed over 40 would give 50, and 6 over DOOR.SYS
// gives 6OOR.SYS). A cursor key first edits the old value in place.
constexpr int kTypeReplaces = 4;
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
  // Typing overwrites (Ins switches to inserting, which drops the last
  // character); Left, Right, Home, End (after the last non-blank), Backspace
  // and Del work inside the field. Unhandled extended keys end editing only
  // with kReturnOnExtended.
  int edit_field(std::string& text, int row, int col, uint8_t attr, int options);
  // Waits for one local key: its character code, or 256 + scan code. When
  // the keyboard's input has ended (a script on a pipe ran out) every call
  // returns Esc, so a form can always be left.
  int read_key();
  // The keyboard's input has ended: prompts should take the answer that
  // writes nothing.
  bool input_ended() const { return ended_; }
  // The next edit_field starts with the cursor on this position (0-based).
  void set_edit_cursor(int position) { start_pos_ = position; }

 private:
  void draw(const std::string& text, int row, int col, uint8_t attr);

  Screen& screen_;
  Console& console_;
  Clock& clock_;
  int start_pos_ = 0;
  bool insert_ = false;  // typing inserts instead of overwriting (Ins toggles)
  bool ended_ = false;
  int empty_wakes_ = 0;
};

}  // namespace rb
