/*
 * Keeps a text screen in memory as cells of character and attribute, with rows and columns counted
 * from 1. print feeds each byte to put, which writes at the cursor in the current attribute, and
 * line_feed scrolls the window when the cursor stands on its bottom row. put leaves version_
 * alone; print raises it once for the whole text.
 */
#include "platform/screen.h"

#include <algorithm>

namespace rb {

Screen::Screen() { cells_.fill(Cell{}); }

void Screen::set_window(int top, int bottom) {
  top = std::clamp(top, 1, kRows);
  // The lower bound is the clamped top, so the window has at least one row: set_window(5, 2) gives
  // rows 5 to 5. The cursor stays where it was.
  bottom = std::clamp(bottom, top, kRows);
  win_top_ = top;
  win_bottom_ = bottom;
  wrap_pending_ = false;
  ++version_;
}

void Screen::set_foreground(int fg) {
  // The foreground is the low four bits: attribute 0x17 with colour 14 becomes 0x1E.
  attr_ = static_cast<uint8_t>((attr_ & 0xF0) | (fg & 0x0F));
}

void Screen::set_background(int bg) {
  // The background is the high four bits: 0x1E with colour 4 becomes 0x4E.
  attr_ = static_cast<uint8_t>((attr_ & 0x0F) | ((bg & 0x0F) << 4));
}

void Screen::move_to(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  wrap_pending_ = false;
  ++version_;
}

void Screen::line_feed() {
  // Only the window's bottom row scrolls. A cursor below the window moves down to the last screen
  // row and stays there. The column is kept in either case.
  if (row_ == win_bottom_) {
    scroll(win_top_, 1, win_bottom_, kCols, 1, attr_);
  } else if (row_ < kRows) {
    ++row_;
  }
}

void Screen::newline() {
  wrap_pending_ = false;
  col_ = 1;
  line_feed();
  ++version_;
}

void Screen::put(uint8_t ch) {
  switch (ch) {
    case 7:
      ++bells_;
      return;
    case 29:  // cursor left, used by the local erase sequence
      wrap_pending_ = false;
      if (col_ > 1) --col_;
      return;
    case 13:
      wrap_pending_ = false;
      col_ = 1;
      return;
    case 10:
      wrap_pending_ = false;
      line_feed();
      return;
    default:
      break;
  }
  // Controls 13 and 10 clear the pending wrap, so a row filled to its last column and followed by
  // both moves down one row, not two.
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 1;
    line_feed();
  }
  at(row_, col_) = Cell{ch, attr_};
  if (col_ == kCols) {
    wrap_pending_ = true;  // wrap before the next character, as a terminal does
  } else {
    ++col_;
  }
}

void Screen::print(std::string_view text) {
  for (char c : text) put(static_cast<uint8_t>(c));
  ++version_;
}

void Screen::clear_window() {
  for (int r = win_top_; r <= win_bottom_; ++r)
    for (int c = 1; c <= kCols; ++c) at(r, c) = Cell{' ', attr_};
  row_ = win_top_;
  col_ = 1;
  wrap_pending_ = false;
  ++version_;
}

// Positive `lines` move the text up, negative down; 0 or at least the full height blanks the area.
// The cursor and the window are not consulted.
void Screen::scroll(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, 1, kRows);
  left = std::clamp(left, 1, kCols);
  right = std::clamp(right, 1, kCols);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  const Cell blank{' ', attr};
  if (lines == 0 || lines >= height || -lines >= height) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) at(r, c) = blank;
  } else if (lines > 0) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c)
        at(r, c) = (r + lines <= bottom) ? at(r + lines, c) : blank;
  } else {
    const int n = -lines;
    // Moving down needs the reverse order, or the top rows would be copied over and over.
    for (int r = bottom; r >= top; --r)
      for (int c = left; c <= right; ++c)
        at(r, c) = (r - n >= top) ? at(r - n, c) : blank;
  }
  ++version_;
}

Cell Screen::cell(int row, int col) const {
  // A position off the screen reads as a default cell; set_cell ignores one.
  if (row < 1 || row > kRows || col < 1 || col > kCols) return Cell{};
  return cells_[(row - 1) * kCols + (col - 1)];
}

void Screen::set_cell(int row, int col, Cell c) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  at(row, col) = c;
  ++version_;
}

std::string Screen::row_text(int row) const {
  std::string s;
  if (row < 1 || row > kRows) return s;
  // Characters are returned as stored, without conversion, and trailing blanks are kept, so a
  // valid row gives exactly kCols bytes.
  for (int c = 1; c <= kCols; ++c) s += static_cast<char>(cell(row, c).ch);
  return s;
}

}  // namespace rb
