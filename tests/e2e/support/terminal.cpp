#include "e2e/support/terminal.h"

#include <vterm.h>

#include <cstdio>
#include <sstream>

namespace e2e {

namespace {

// Code page 437 glyphs as Unicode code points.
constexpr char32_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Controls a caller's terminal acts on; the rest of 1-31 are glyphs.
bool is_terminal_control(unsigned char c) {
  return c == 0 || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 27;
}

// libvterm numbers the ANSI colours (red = 1); the door numbers PC colours
// (blue = 1).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string cp437_char(unsigned char c) {
  std::string out;
  if (c >= 128) append_utf8(out, kHigh[c - 128]);
  else if (c == 127) append_utf8(out, 0x2302);
  else if (c < 32 && c != 0) append_utf8(out, kLow[c]);
  else out += static_cast<char>(c);
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 32 && is_terminal_control(c)) out += static_cast<char>(c);
    else out += cp437_char(c);
  }
  return out;
}

Terminal::Terminal(int rows, int cols, Input input) : rows_(rows), cols_(cols), input_(input) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &Terminal::on_output, this);
  state_ = vterm_obtain_state(vt_);
  vterm_state_set_bold_highbright(state_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

Terminal::~Terminal() { vterm_free(vt_); }

void Terminal::on_output(const char* s, size_t len, void* user) {
  static_cast<Terminal*>(user)->answers_.append(s, len);
}

void Terminal::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (input_ == Input::Cp437) {
    std::string u = cp437_to_utf8(bytes);
    vterm_input_write(vt_, u.data(), u.size());
  } else {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
}

TermCell Terminal::cell(int r, int c) const {
  TermCell out;
  VTermScreenCell vc{};
  VTermPos pos{r - 1, c - 1};
  if (r < 1 || r > rows_ || c < 1 || c > cols_ || !vterm_screen_get_cell(screen_, pos, &vc)) return out;
  out.ch.clear();
  if (vc.chars[0] == 0 || vc.chars[0] == static_cast<uint32_t>(-1)) {
    out.ch = " ";
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) append_utf8(out.ch, vc.chars[i]);
  }
  out.bold = vc.attrs.bold;
  out.reverse = vc.attrs.reverse;
  auto pc = [&](const VTermColor& col, bool is_fg) {
    if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&col) : VTERM_COLOR_IS_DEFAULT_BG(&col)) return is_fg ? 7 : 0;
    int idx = -1;
    if (VTERM_COLOR_IS_INDEXED(&col)) {
      idx = col.indexed.idx;
    } else {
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
