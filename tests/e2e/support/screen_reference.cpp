/*
 * Predicts the bytes a caller should receive, for comparison with what the door really sends.
 * ScreenLibrary loads the library file whole, text() cuts one screen out of it, and show() walks
 * that text, turning its codes into calls to ref_set_colour() and ref_print() and its macros into
 * fixed-width fields. CallerPen carries the colours from one call to the next, so output has to be
 * modelled in the order the door sends it. signature() draws the same bytes on a Terminal to find
 * a line that tests can wait for.
 */
#include "e2e/support/screen_reference.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "door/session.h"
#include "e2e/support/terminal.h"
#include "game/table.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/link.h"
#include "platform/random.h"

namespace e2e {

namespace {

// Indexed by PC colour number, whose order differs from ANSI's: 1 is blue (34) and 4 is red (31).
// Entries 0 to 7 begin with "0;", a reset that also drops the background; 8 to 15 only add bold.
const char* const kFg[16] = {"[0;30m", "[0;34m", "[0;32m", "[0;36m", "[0;31m", "[0;35m", "[0;33m", "[0;37m",
                             "[1;30m", "[1;34m", "[1;32m", "[1;36m", "[1;31m", "[1;35m", "[1;33m", "[1;37m"};
const char* const kBg[8] = {"[40m", "[44m", "[42m", "[46m", "[41m", "[45m", "[43m", "[47m"};

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Little-endian: bytes 10 02 00 00 (hex) give 528. The unsigned cast stops bytes above 127 from
// sign-extending over the rest. The caller must make sure four bytes exist at off.
uint32_t le32(const std::string& b, size_t off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[off + static_cast<size_t>(i)]);
  return v;
}

// Names match anywhere in the macro, so order matters: "BBSTYPE" has to be tested before "BBS",
// which it contains. An unknown macro gives an empty value. adj tells macro_field() to leave the
// value unpadded.
std::string macro_value(const std::string& macro, const MacroValues& m, bool& adj) {
  adj = false;
  auto has = [&](const char* k) { return macro.find(k) != std::string::npos; };
  if (has("GAMENAME")) return m.game_title;
  if (has("VERSION")) return "Version " + m.version_text;
  if (has("COPYRIGHT")) return m.copyright_text;
  if (has("BBSTYPE")) return m.bbs_type;
  if (has("COMMENT")) return m.comment;
  if (has("ADJ")) {
    adj = true;
    return std::to_string(m.midnight_minutes);
  }
  if (has("BBS")) return m.bbs_name;
  if (has("SYSOP")) return m.sysop_name;
  if (has("FN")) return m.base_name;
  return {};
}

// The field is as wide as the macro itself, both @ signs included, so the layout around it holds:
// a value in "@BBS@" is padded or cut to five characters.
std::string macro_field(const std::string& macro, const MacroValues& m) {
  bool adj;
  std::string v = macro_value(macro, m, adj);
  if (adj) return v;
  size_t w = macro.size();
  std::string field(w, ' ');
  long start = 1;
  // A "~" centres the value. Width 10 and length 4 give start 3, counted from 1: two blanks before
  // and four after. A value too long gives a start below 1, which is raised to 1.
  if (macro.find('~') != std::string::npos) {
    start = (static_cast<long>(w) - static_cast<long>(v.size()) + 1) / 2;
    if (start < 1) start = 1;
  }
  for (size_t i = 0; i < v.size() && static_cast<size_t>(start - 1) + i < w; ++i)
    field[static_cast<size_t>(start - 1) + i] = v[i];
  return field;
}

}  // namespace

// Takes the identity from a real Session filled by set_identity(), so these texts are not repeated
// here. midnight_minutes stays 0 until the test sets it.
MacroValues MacroValues::for_config(const ConfigLines& cfg) {
  rb::NullConsole console;
  rb::FakeLink link;
  rb::FakeClock clock;
  rb::ScriptedRandom random;
  rb::Session s(console, link, clock, random);
  rb::set_identity(s);
  MacroValues m;
  m.game_title = s.d.game_title;
  m.version_text = s.d.version_text;
  m.copyright_text = s.d.copyright_text;
  m.base_name = s.d.base_name;
  m.bbs_name = trim(cfg[2]);
  m.sysop_name = trim(cfg[3]);
  m.bbs_type = trim(cfg[9]);
  m.comment = trim(cfg[10]).substr(0, 50);
  return m;
}

std::string ref_set_colour(CallerPen& p, int fg, int bg) {
  int f = fg, b = bg;
  // Monochrome folds colours to grey, white or black: red on blue (4, 1) becomes 7 on 0. Black
  // text survives only when background 7 is given in the same call.
  if (p.ansi_mode == 2) {
    if (f >= 0) {
      if (f == 0) f = (b == 7) ? 0 : 7;
      else if (f <= 7) f = 7;
      else if (f == 8) f = 8;
      else if (f <= 15) f = 15;
    }
    if (b >= 0) b = (b <= 6) ? 0 : (b == 7 ? 7 : b);
  }
  std::string fs, bs;
  if (f >= 0 && f <= 15) {
    p.cur_fg = f;
    fs = std::string("\x1b") + kFg[f];
  } else if (f == 16) {
    fs = "\x1b[2J";
  }
  // Colours 0 to 7 reset the background, so a non-black one is sent again: with background 4
  // current, foreground 7 alone gives ESC[0;37m then ESC[41m.
  if (((f >= 0 && f <= 7) || f >= 16) && p.cur_bg != 0 && b < 0) b = p.cur_bg;
  if (b >= 0 && b <= 7) {
    p.cur_bg = b;
    bs = std::string("\x1b") + kBg[b];
  }
  // When clearing, the background goes first, so terminals that erase with the current background
  // use the new one.
  return f == 16 ? bs + fs : fs + bs;
}

std::string ref_print(CallerPen& p, int row, int col, int fg, int bg, int line_mode, std::string text) {
  std::string out = ref_set_colour(p, fg, bg);
  if (text == "\x07") text.clear();
  std::string r;
  if (row > 0) r = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
  // "\x1bJ5" becomes ESC[5C, five columns to the right. This assigns to r, so a row and column
  // passed with it are not sent.
  if (text.size() >= 2 && text[0] == '\x1b' && text[1] == 'J') r = "\x1b[" + text.substr(2) + "C";
  else r += text;
  if (line_mode > 0) r += "\r\n";
  return out + r;
}

ScreenLibrary::ScreenLibrary(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  char buf[65536];
  size_t k;
  while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) file_.append(buf, k);
  std::fclose(f);
}

// Directory entries are 28 bytes, so screen 2's begins at offset 28: a start position counted from
// 1, then a length of which the low 16 bits count. A text running past the end of the file is cut
// there.
std::string ScreenLibrary::text(int n) const {
  size_t off = static_cast<size_t>(n - 1) * 28;
  if (n < 1 || off + 8 > file_.size()) return {};
  int32_t start = static_cast<int32_t>(le32(file_, off));
  int32_t len = static_cast<int32_t>(le32(file_, off + 4) & 0xFFFF);
  if (start < 1 || len <= 0 || static_cast<size_t>(start - 1) >= file_.size()) return {};
  return file_.substr(static_cast<size_t>(start - 1), static_cast<size_t>(len));
}

std::string ScreenLibrary::show(CallerPen& pen, int n, bool clear, const MacroValues& m) const {
  std::string out;
  if (clear) out += ref_print(pen, 1, 1, 16, 0, 0, "");
  const std::string t = text(n);
  std::string pending;
  // Plain text is gathered and sent as one print. It must go out before any code or macro, or it
  // would appear in the wrong colour or place.
  auto flush = [&] {
    if (!pending.empty()) out += ref_print_here(pen, -1, -1, pending);
    pending.clear();
  };
  // Colours are stored as raw byte values, except that the character '0' stands for zero.
  auto value = [](char c) { return c == '0' ? 0 : static_cast<unsigned char>(c); };
  size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (c == '\x1b') {
      flush();
      char k = i + 1 < t.size() ? t[i + 1] : '\0';
      if ((k == 'F' || k == 'B' || k == 'J') && i + 2 < t.size()) {
        int v = value(t[i + 2]);
        if (k == 'F') out += ref_set_colour(pen, v, -1);
        else if (k == 'B') out += ref_set_colour(pen, -1, v);
        else out += ref_print_here(pen, -1, -1, "\x1bJ" + std::to_string(static_cast<unsigned char>(t[i + 2])));
        i += 3;
      } else if (k == 'P' && i + 3 < t.size()) {
        out += ref_print(pen, static_cast<unsigned char>(t[i + 2]), static_cast<unsigned char>(t[i + 3]), -1,
                         -1, 0, "");
        i += 4;
      } else {
        // An unknown or cut-off code loses only its ESC; the following bytes are then handled as
        // ordinary text.
        i += 1;
      }
    } else if (c == '@') {
      flush();
      size_t close = t.find('@', i + 1);
      // Without a closing @ the rest of the screen, codes included, is sent as it stands.
      if (close == std::string::npos) {
        pending += t.substr(i);
        break;
      }
      out += ref_print_here(pen, -1, -1, macro_field(t.substr(i, close - i + 1), m));
      i = close + 1;
    } else {
      pending += c;
      ++i;
    }
  }
  flush();
  return out;
}

// Uses a pen of its own, so the caller's colours are untouched. The line with the most letters and
// digits wins, the upper one on a tie; a screen with none gives an empty string.
std::string ScreenLibrary::signature(int n, const MacroValues& m) const {
  CallerPen pen;
  Terminal term(24, 80, Terminal::Input::Cp437);
  term.feed(show(pen, n, true, m));
  std::string best;
  for (int r = 1; r <= 24; ++r) {
    std::string row = term.row_text(r);
    size_t a = row.find_first_not_of(' ');
    if (a == std::string::npos) continue;
    row = row.substr(a);
    // Prefer lines with words over runs of box or block characters.
    auto letters = std::count_if(row.begin(), row.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); });
    auto best_letters = std::count_if(best.begin(), best.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); });
    if (letters > best_letters) best = row;
  }
  return best;
}

std::string visible(std::string_view b) {
  std::string o;
  for (unsigned char c : b) {
    if (c == 27) o += "\\e";
    else if (c == '\r') o += "\\r";
    else if (c == '\n') o += "\\n";
    else if (c < 32 || c >= 127) {
      char x[8];
      std::snprintf(x, sizeof x, "\\x%02X", c);
      o += x;
    } else o += static_cast<char>(c);
  }
  return o;
}

::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  // Shows up to 60 bytes before the difference and 100 from it on: a difference at 200 prints 140
  // to 299. If one text is a prefix of the other, the offset is the shorter length.
  size_t from = i > 60 ? i - 60 : 0;
  return ::testing::AssertionFailure()
         << "bytes differ at offset " << i << " (expected " << expected.size() << " bytes, got " << actual.size()
         << ")\n  expected: ..." << visible(expected.substr(from, 160)) << "\n  actual:   ..."
         << visible(actual.substr(from, 160));
}

}  // namespace e2e
