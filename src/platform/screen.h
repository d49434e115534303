#pragma once
// The node's local 80 x 25 text screen: a grid of cells (character and
// attribute), a cursor, a scrolling text window and the local colours. It does
// no I/O; the Console mirrors it onto a real terminal and tests read it back.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rb {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // background * 16 + foreground, blink bit included
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  // Text window, rows counted from 1. Printing wraps and scrolls inside it.
  void set_window(int top, int bottom);
  int window_top() const { return win_top_; }
  int window_bottom() const { return win_bottom_; }

  // Local colours: foreground 0..15, background 0..15 (attribute nibbles).
  void set_foreground(int fg);
  void set_background(int bg);
  void set_colours(int fg, int bg) { set_foreground(fg); set_background(bg); }
  int foreground() const { return attr_ & 0x0F; }
  int background() const { return attr_ >> 4; }
  uint8_t attribute() const { return attr_; }

  // Cursor, 1-based. Positions outside the screen are clamped.
  void move_to(int row, int col);
  int row() const { return row_; }
  int col() const { return col_; }
  void show_cursor(bool on) { cursor_on_ = on; }
  bool cursor_visible() const { return cursor_on_; }

  // Prints bytes at the cursor in the local colours: wraps at column 80,
  // scrolls the window at its bottom. 7 rings the bell, 29 moves one column
  // left, CR goes to column 1, LF one row down.
  void print(std::string_view text);
  // To the start of the next line, scrolling the window at its bottom.
  void newline();

  // Clears the text window in the current colours and homes the cursor there.
  void clear_window();

  // Scrolls a rectangle (1-based, inclusive) up by `lines` (>0), down by
  // -lines (<0) or blanks it (0); new lines get blanks in `attr`.
  void scroll(int top, int left, int bottom, int right, int lines, uint8_t attr);

  Cell cell(int row, int col) const;
  void set_cell(int row, int col, Cell c);

  // Row text (characters only), for tests and the chat read-back.
  std::string row_text(int row) const;

  int bells() const { return bells_; }
  // Bumped by every change; the console redraws when it moves.
  uint64_t version() const { return version_; }

 private:
  void put(uint8_t ch);
  void line_feed();
  Cell& at(int row, int col) { return cells_[(row - 1) * kCols + (col - 1)]; }

  std::array<Cell, kRows * kCols> cells_{};
  int win_top_ = 1;
  int win_bottom_ = 23;
  int row_ = 1;
  int col_ = 1;
  bool wrap_pending_ = false;
  bool cursor_on_ = true;
  uint8_t attr_ = 0x07;
  int bells_ = 0;
  uint64_t version_ = 0;
};

}  // namespace rb
