/*
 * Covers part of the screen with a chat window and shows what the sysop and the caller type, each
 * in an area of its own. sysop_chat saves the cells, draws the window and passes keys to type_char
 * or backspace, which write to the local screen and, in a remote session, to the link. Each
 * ChatArea keeps its own position, since both areas share the one cursor of a terminal. The
 * sysop's ESC ends the loop; then the saved cells are drawn again.
 */
#include "door/chat.h"

#include <array>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "door/screen_library.h"

namespace rb {

namespace {

constexpr int kTop = 6, kBottom = 16, kLeft = 17, kRight = 64;
constexpr int kFirstCol = 20;
constexpr int kWrapCol = 62;
constexpr char kEsc = '\x1b';

// One side of the chat: its rows, its cursor and its colours.
struct ChatArea {
  int first_row, last_row;
  int back_col;  // a backspace from here goes to the end of the previous row
  int fg;
  const char* sgr;
  int row, col;

  bool at_start() const { return row == first_row && col == kFirstCol; }
};

std::string position(int row, int col) {
  return std::string(1, kEsc) + "[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

void backspace(Session& s, ChatArea& a) {
  if (a.at_start()) return;
  s.screen.move_to(a.row, a.col);
  s.screen.print(s.d.local_erase);
  if (!s.d.local_mode) s.link.serial_send(position(a.row, a.col) + s.d.remote_erase);
  if (a.col == a.back_col) {
    --a.row;
    // Text fills columns 20 to 61, so 62 is where the cursor stands after a full row.
    a.col = kWrapCol;
  } else {
    --a.col;
  }
}

void type_char(Session& s, ChatArea& a, char ch) {
  if (ch == '\r') {
    ++a.row;
    // Return in row 7 puts a blank at row 8, column 19, which leaves the cursor at column 20.
    a.col = kFirstCol - 1;
    ch = ' ';
  }
  if (a.col >= kWrapCol) {
    a.col = kFirstCol;
    ++a.row;
  }
  // A full area is not scrolled: its rows are blanked and typing goes on at the top.
  if (a.row > a.last_row) {
    for (int r = a.first_row; r <= a.last_row; ++r) {
      s.d.out_text.assign(43, ' ');
      door_print(s, static_cast<int16_t>(r), kFirstCol, -1, 0, 0);
    }
    a.row = a.first_row;
    a.col = kFirstCol;
  }
  if (!s.d.local_mode) s.link.serial_send(position(a.row, a.col) + a.sgr + std::string(1, ch));
  s.screen.set_colours(a.fg, 0);
  s.screen.move_to(a.row, a.col);
  s.screen.show_cursor(true);
  s.screen.print(std::string(1, ch));
  ++a.col;
}

bool printable_or_cr(const std::string& k) {
  if (k.size() != 1) return false;
  const char c = k[0];
  return (c >= ' ' && c <= '~') || c == '\r';
}

// Waits for a key from the sysop or the caller, at most until the next whole
// second so that the clock and the carrier are looked at again.
std::string wait_for_key(Session& s) {
  std::string key = local_key(s);
  if (!key.empty()) return key;
  // The empty key returned here lets sysop_chat fetch the caller's byte without a wait.
  if (!s.d.local_mode && s.d.port_open && s.link.serial_data_waiting()) return key;
  s.wait(1.0, true);
  return local_key(s);
}

}  // namespace

void sysop_chat(Session& s) {
  DoorState& d = s.d;
  const bool clock_was_shown = d.clock_shown != 0;
  // While this is 0, update_time draws no clock figures over the window and raises no low-time
  // warning.
  d.clock_shown = 0;

  std::array<ScreenCellInfo, (kBottom - kTop + 1) * (kRight - kLeft + 1)> saved{};
  size_t k = 0;
  for (int row = kTop; row <= kBottom; ++row)
    for (int col = kLeft; col <= kRight; ++col)
      saved[k++] = read_screen_cell(s, static_cast<int16_t>(row), static_cast<int16_t>(col));

  d.in_key.clear();
  show_screen(s, 22, 0);
  d.out_text.clear();
  door_print(s, 12, 20, 11, 0, 0);
  s.screen.set_colours(11, 0);
  s.screen.move_to(7, kFirstCol);
  s.screen.show_cursor(true);

  ChatArea sysop{7, 10, kFirstCol, 14, "\x1b[1;33m", 7, kFirstCol};
  ChatArea caller{12, 15, kFirstCol - 1, 11, "\x1b[1;36m", 12, kFirstCol};

  for (;;) {
    update_time(s, false, false);
    check_carrier(s);
    const std::string key = wait_for_key(s);
    d.in_key = d.local_mode ? std::string() : remote_key(s);
    if (key.empty() && d.in_key.empty()) continue;

    // Only the sysop's ESC counts; the caller's is not printable and is dropped.
    if (key == "\x1b") break;
    if (key == "\b") {
      backspace(s, sysop);
      continue;
    }
    if (d.in_key == "\x07" || d.in_key == "\b") {
      backspace(s, caller);
      continue;
    }
    if (printable_or_cr(d.in_key)) type_char(s, caller, d.in_key[0]);
    if (printable_or_cr(key)) type_char(s, sysop, key[0]);
  }

  k = 0;
  for (int row = kTop; row <= kBottom; ++row) {
    for (int col = kLeft; col <= kRight; ++col) {
      const ScreenCellInfo& c = saved[k++];
      // The low four bits are the foreground: attribute 30 gives colour 14 on 1.
      const auto fg = static_cast<int16_t>(c.attribute % 16);
      const auto bg = static_cast<int16_t>(c.attribute / 16);
      d.out_text = std::string(1, static_cast<char>(c.character));
      if (col == kLeft) door_print(s, static_cast<int16_t>(row), kLeft, fg, bg, 0);
      else door_print_here(s, fg, bg);
    }
  }
  // The time spent in the chat must not count towards the idle limit.
  d.idle_since = session_seconds(s);
  if (clock_was_shown) d.clock_shown = -1;
}

}  // namespace rb
