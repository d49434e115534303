/*
 * Feeds a program's output to libvterm and reads the resulting screen back as UTF-8 text and PC
 * colours. feed() cuts the stream at the sequences that wipe the screen, write() hands each piece
 * to libvterm, and keep_last_screen() saves the text between the two. The readers build on cell(),
 * which turns 1-based positions into libvterm's 0-based ones; text_at(), row_text(), text() and
 * contains() are layers over it. Replies from the emulator collect in answers_ through a callback.
 */
#include "e2e/support/terminal.h"

#include <vterm.h>

#include <cstdio>
#include <sstream>

#include "platform/cp437.h"

namespace e2e {

namespace {

void append_utf8(std::string& out, char32_t cp) { rb::append_utf8(out, cp); }

// libvterm numbers the ANSI colours (red = 1); the door numbers PC colours
// (blue = 1).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string cp437_char(unsigned char c) {
  std::string out;
  rb::append_utf8(out, rb::cp437_glyph(c));
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) { return rb::cp437_stream_to_utf8(bytes); }

Terminal::Terminal(int rows, int cols, Input input) : rows_(rows), cols_(cols), input_(input) {
  vt_ = vterm_new(rows, cols);
  // UTF-8 mode suits both inputs, since write() converts code page 437 before libvterm sees it.
  vterm_set_utf8(vt_, 1);
  // libvterm keeps this pointer, so the object must stay at one address; the deleted copy
  // operations see to that.
  vterm_output_set_callback(vt_, &Terminal::on_output, this);
  state_ = vterm_obtain_state(vt_);
  vterm_state_set_bold_highbright(state_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // A second screen, as real terminals have: the local console draws on it
  // and leaves it at the end.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// This also frees the state and the screen, which belong to the VTerm.
Terminal::~Terminal() { vterm_free(vt_); }

void Terminal::on_output(const char* s, size_t len, void* user) {
  static_cast<Terminal*>(user)->answers_.append(s, len);
}

void Terminal::feed(std::string_view bytes) {
  // A clear or the return to the first screen wipes what the door showed
  // last: the screen is kept just before either (a marker split between two
  // reads is held back until the rest arrives).
  static constexpr std::string_view kMarkers[] = {"\x1b[2J", "\x1b[?1049l"};
  std::string in = held_ + std::string(bytes);
  held_.clear();
  size_t start = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\x1b') continue;
    const std::string_view rest = std::string_view(in).substr(i);
    for (std::string_view marker : kMarkers) {
      if (rest.starts_with(marker)) {
        write(std::string_view(in).substr(start, i - start));
        keep_last_screen();
        // The marker itself stays in the next piece, so it reaches libvterm after the old screen
        // was kept.
        start = i;
        break;
      }
      // The input ends inside a possible marker. With "ab\x1b[2" the "ab" is drawn and "\x1b[2"
      // waits; a following "J" completes the clear, while "m" makes it an ordinary sequence that
      // is written whole.
      if (marker.starts_with(rest)) {
        write(std::string_view(in).substr(start, i - start));
        held_ = std::string(rest);
        return;
      }
    }
  }
  write(std::string_view(in).substr(start));
}

void Terminal::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (input_ == Input::Cp437) {
    std::string u = cp437_to_utf8(bytes);
    vterm_input_write(vt_, u.data(), u.size());
  } else {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
}

void Terminal::keep_last_screen() {
  std::string t = text();
  // Two clears in a row therefore keep the text from before the first.
  if (t.find_first_not_of(" \n") != std::string::npos) last_screen_ = std::move(t);
}

TermCell Terminal::cell(int r, int c) const {
  TermCell out;
  VTermScreenCell vc{};
  VTermPos pos{r - 1, c - 1};
  // Off the screen the result is the default cell, a space in 7 on 0.
  if (r < 1 || r > rows_ || c < 1 || c > cols_ || !vterm_screen_get_cell(screen_, pos, &vc)) return out;
  out.ch.clear();
  // An empty cell holds 0 and the right half of a wide character holds -1; both read as a space.
  if (vc.chars[0] == 0 || vc.chars[0] == static_cast<uint32_t>(-1)) {
    out.ch = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) append_utf8(out.ch, vc.chars[i]);
  }
  out.bold = vc.attrs.bold;
  out.reverse = vc.attrs.reverse;
  auto pc = [&](const VTermColor& col, bool is_fg) {
    // Default colours return before the bold step, so bold default text reads as 7, not 15.
    if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&col) : VTERM_COLOR_IS_DEFAULT_BG(&col)) return is_fg ? 7 : 0;
    int idx = -1;
    if (VTERM_COLOR_IS_INDEXED(&col)) {
      idx = col.indexed.idx;
    } else {
      // An RGB colour has no index, so it is looked up among the 16 palette entries; one without a
      // match falls back to the default.
      for (int i = 0; i < 16; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state_, i, &p);
        if (p.rgb.red == col.rgb.red && p.rgb.green == col.rgb.green && p.rgb.blue == col.rgb.blue) {
          idx = i;
          break;
        }
      }
    }
    if (idx < 0 || idx > 15) return is_fg ? 7 : 0;
    // Bold red, index 1, becomes 9 and then 4 + 8 = 12. An index libvterm has already brightened
    // is 8 or more and is not raised again.
    if (is_fg && out.bold && idx < 8) idx += 8;
    return kAnsiToPc[idx & 7] + (idx & 8);
  };
  out.fg = pc(vc.fg, true);
  out.bg = pc(vc.bg, false);
  return out;
}

std::string Terminal::text_at(int r, int c, int n) const {
  std::string s;
  for (int i = 0; i < n && c + i <= cols_; ++i) s += cell(r, c + i).ch;
  return s;
}

std::string Terminal::row_text(int r) const {
  std::string s = text_at(r, 1, cols_);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int Terminal::cursor_row() const {
  VTermPos p;
  vterm_state_get_cursorpos(state_, &p);
  return p.row + 1;
}

int Terminal::cursor_col() const {
  VTermPos p;
  vterm_state_get_cursorpos(state_, &p);
  return p.col + 1;
}

std::string Terminal::text() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) {
    s += row_text(r);
    s += '\n';
  }
  return s;
}

// Rows are searched one at a time, so text that wraps onto the next row is not found.
bool Terminal::contains(std::string_view t) const {
  for (int r = 1; r <= rows_; ++r)
    if (row_text(r).find(t) != std::string::npos) return true;
  return false;
}

std::string Terminal::dump() const {
  std::ostringstream o;
  o << "+--- " << rows_ << "x" << cols_ << " cursor " << cursor_row() << "," << cursor_col() << "\n";
  for (int r = 1; r <= rows_; ++r) {
    char num[16];
    std::snprintf(num, sizeof num, "%2d|", r);
    o << num << row_text(r) << "\n";
  }
  o << "+---\n";
  return o.str();
}

}  // namespace e2e
