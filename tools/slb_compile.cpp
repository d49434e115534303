// Reading the screen source format: markup and glyphs into library bytes.
#include <algorithm>
#include <string>

#include "platform/cp437.h"
#include "slb_source.h"
#include "slb_words.h"

namespace rb::slb {

namespace {

// Starts the colour, move and position sequences; a letter (F, B, J or P) and one or two value
// bytes follow it.
constexpr char kEsc = '\x1b';

// Tries the alternative spellings, then the position in kColourNames, then a plain number. A
// number comes back without a range check, so 99 yields 99 and the caller has to reject it; an
// unknown word yields nullopt.
std::optional<int> parse_colour(std::string_view word) {
  std::string w = lower(word);
  if (w == "grey" || w == "gray" || w == "lightgray") return 7;
  if (w == "darkgray") return 8;
  for (size_t k = 0; k < kColourNames.size(); ++k)
    if (w == kColourNames[k]) return static_cast<int>(k);
  if (auto n = parse_number(w)) return static_cast<int>(*n);
  return std::nullopt;
}

// Decodes one UTF-8 code point at s[i]; advances i. Returns -1 when malformed.
long decode_utf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra;
  long cp;
  if (b0 < 0x80) { ++i; return b0; }
  // The lead byte gives the count of continuation bytes and the top bits. For C3 A9, extra is 1
  // and cp starts at 3; the loop then makes (3 << 6) | 0x29 = 233.
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; }
  else { ++i; return -1; }
  // A sequence cut off by the end of the line uses up the rest of it; without this test the loop
  // would read past the view.
  if (i + extra >= s.size()) { i = s.size(); return -1; }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // Leaves i on the byte that broke the sequence, so the next call decodes it afresh. k is at
    // least 1, so the caller's loop still moves on.
    if ((b & 0xC0) != 0x80) { i += k; return -1; }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// The code page 437 byte that shows this glyph, if there is one.
std::optional<uint8_t> glyph_byte(long cp) {
  if (cp < 0) return std::nullopt;
  std::string one;
  append_utf8(one, static_cast<char32_t>(cp));
  std::string b = utf8_to_cp437(one);
  if (b.size() != 1) return std::nullopt;
  const auto byte = static_cast<uint8_t>(b[0]);
  // A '?' for any other code point is taken as no match; otherwise such a glyph would compile to a
  // question mark without an error.
  if (byte == '?' && cp != '?') return std::nullopt;
  return byte;
}

// Follows the cursor while a screen is compiled, where its position is known
// (after {cls} or {at}), to warn about text that would run off the part of the
// screen a caller shares with the sysop's status lines.
struct Layout {
  bool known = false;
  int row = 1, col = 1;
  int line = 0;
  // The last source line that drew a warning, so a long line is reported once and not once per
  // glyph. Lines count from 1, so -1 matches none.
  int warned_line = -1;
  std::vector<Diagnostic>* warnings = nullptr;

  void warn(const std::string& m) {
    if (warned_line == line) return;
    warned_line = line;
    warnings->push_back({line, m});
  }
  void place(int r, int c) { known = true; row = r; col = c; }
  void forget() { known = false; }
  // From column 70, ten glyphs end at 79 and pass; eleven end at 80 and draw a warning. Column 81
  // becomes column 1 of the next row, and longer runs wrap again, with each new row checked.
  void advance(int n) {
    if (!known || n <= 0) return;
    if (col + n - 1 > 79) warn("text reaches column " + std::to_string(std::min(80, col + n - 1)) +
                               " (keep screens within columns 1-79)");
    col += n;
    while (col > 80) { col -= 80; ++row; check_row(); }
  }
  // A move stops at column 80 where printed text would wrap: 20 columns from 70 end at 80.
  void right(int n) {
    if (!known) return;
    col = std::min(80, col + n);
  }
  void newline() {
    if (!known) return;
    ++row;
    col = 1;
    check_row();
  }
  void carriage_return() { if (known) col = 1; }
  void line_feed() { if (known) { ++row; check_row(); } }
  void check_row() {
    if (row > 23) warn("text reaches row " + std::to_string(row) +
                       ": rows 24 and 25 are the sysop's status lines");
  }
};

}  // namespace

// Turns each line into bytes and a list of cursor effects, then drops it as notes or appends it to
// out.text. An error does not stop the work, so one run can report several, and the text may be
// incomplete when errors is not empty.
CompiledScreen compile_screen(std::string_view source) {
  CompiledScreen out;
  Layout layout;
  layout.warnings = &out.warnings;

  // Lines; the line break at the very end of the file ends the last line.
  std::vector<std::string_view> lines;
  {
    size_t start = 0;
    // "a\n" yields one line and "a\n\n" yields two, the second empty. An empty source yields none.
    while (start < source.size()) {
      size_t nl = source.find('\n', start);
      if (nl == std::string_view::npos) {
        lines.push_back(source.substr(start));
        break;
      }
      std::string_view l = source.substr(start, nl - start);
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      lines.push_back(l);
      start = nl + 1;
    }
  }

  // CR LF goes between kept lines and not after the last, so a screen that ends in CR LF needs an
  // empty last line in its source.
  bool pending_break = false;  // the previous kept line wants CR LF before more
  std::string macro_open;      // text of a macro still open (for the layout)
  // Kept outside the line loop, because a macro may open on one source line and close on a later
  // one.
  bool in_macro = false;
  int macro_width = 0;

  for (size_t ln = 0; ln < lines.size(); ++ln) {
    std::string_view line = lines[ln];
    layout.line = static_cast<int>(ln + 1);
    auto error = [&](const std::string& m) { out.errors.push_back({static_cast<int>(ln + 1), m}); };

    bool join = false;
    // The final backslash joins this line to the next without CR LF and is not sent. A screen line
    // that really ends in a backslash is written with {} after it.
    if (!line.empty() && line.back() == '\\') {
      join = true;
      line.remove_suffix(1);
    }

    std::string bytes;
    bool only_notes = true;  // nothing but {# ...} and {name ...} on the line
    bool had_note = false;
    // Layout effects of this line, applied once we know the line is kept.
    std::vector<std::pair<int, int>> effects;  // (kind, value)
    enum { kGlyphs, kPlace, kRight, kForget, kCr, kLf, kMacro };

    size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == '{') {
        // Has to come before the search for a closing brace, or {{ would be read as the start of
        // an item.
        if (i + 1 < line.size() && line[i + 1] == '{') {
          bytes += '{';
          only_notes = false;
          effects.push_back({kGlyphs, 1});
          i += 2;
          continue;
        }
        const size_t close = line.find('}', i + 1);
        if (close == std::string_view::npos) {
          error("\"{\" without a closing \"}\" (write {{ for a brace)");
          break;
        }
        std::string_view item = line.substr(i + 1, close - i - 1);
        i = close + 1;
        if (!item.empty() && item[0] == '#') {
          had_note = true;
          continue;
        }
        // {name TEXT}: the index name, taken exactly as written.
        if (lower(item.substr(0, 5)) == "name " || lower(item) == "name") {
          had_note = true;
          // Cutting at a fixed offset keeps the blanks that split_words would lose. {name} alone
          // sets an empty name, which still takes the place of the one from the file name in
          // compile_directory.
          std::string n = utf8_to_cp437(item.size() > 5 ? item.substr(5) : std::string_view{});
          if (n.size() > kNameSize) error("a screen name holds at most 20 characters");
          out.name = n;
          continue;
        }
        std::vector<std::string> w = split_words(item);
        if (!w.empty() && lower(w[0]) == "name-bytes") {
          had_note = true;
          std::string n;
          for (size_t k = 1; k < w.size(); ++k) {
            auto v = parse_number(w[k]);
            if (!v || *v > 255) {
              error("{name-bytes}: a byte is 0-255");
              break;
            }
            n += static_cast<char>(*v);
          }
          if (n.size() > kNameSize) error("a screen name holds at most 20 characters");
          out.name = n;
          continue;
        }
        if (w.empty()) {
          only_notes = false;
          continue;  // {} separates, and prints nothing
        }
        const std::string key = lower(w[0]);
        only_notes = false;
        auto want_args = [&](size_t n) {
          // w also holds the key, hence n + 1: {at 5,10} splits into three words and passes with n
          // = 2.
          if (w.size() != n + 1) {
            error("{" + std::string(item) + "}: " + key + " takes " + std::to_string(n) +
                  (n == 1 ? " value" : " values"));
            return false;
          }
          return true;
        };
        if (key == "fg" || key == "bg") {
          if (!want_args(1)) continue;
          auto col = parse_colour(w[1]);
          // Foreground 16 lies past the sixteen colours and clears the screen, giving the same
          // bytes as {cls}.
          const int top = key == "fg" ? 16 : 7;
          if (!col || *col < 0 || *col > top) {
            error("{" + std::string(item) + "}: " + key + " is a colour 0-" + std::to_string(top) +
                  " or a colour name");
            continue;
          }
          bytes += kEsc;
          bytes += key == "fg" ? 'F' : 'B';
          bytes += *col == 0 ? '0' : static_cast<char>(*col);
          if (key == "fg" && *col == 16) effects.push_back({kPlace, 1 * 256 + 1});
        } else if (key == "cls") {
          if (!want_args(0)) continue;
          bytes += kEsc;
          bytes += 'F';
          bytes += static_cast<char>(16);
          effects.push_back({kPlace, 1 * 256 + 1});
        } else if (key == "right") {
          if (!want_args(1)) continue;
          auto n = parse_number(w[1]);
          if (!n || *n < 1 || *n > 255) {
            error("{" + std::string(item) + "}: right moves 1-255 columns");
            continue;
          }
          bytes += kEsc;
          bytes += 'J';
          bytes += static_cast<char>(*n);
          effects.push_back({kRight, static_cast<int>(*n)});
        } else if (key == "at") {
          if (!want_args(2)) continue;
          auto r = parse_number(w[1]);
          auto cl = parse_number(w[2]);
          if (!r || !cl || *r < 1 || *r > 25 || *cl < 1 || *cl > 80) {
            error("{" + std::string(item) + "}: at takes a row 1-25 and a column 1-80");
            continue;
          }
          bytes += kEsc;
          bytes += 'P';
          bytes += static_cast<char>(*r);
          bytes += static_cast<char>(*cl);
          // Row and column share one int: {at 5,10} gives 5 * 256 + 10 = 1290, taken apart below
          // with / and %.
          effects.push_back({kPlace, static_cast<int>(*r * 256 + *cl)});
        } else if (key == "byte") {
          if (w.size() < 2) {
            error("{byte}: give one or more byte values");
            continue;
          }
          for (size_t k = 1; k < w.size(); ++k) {
            auto n = parse_number(w[k]);
            if (!n || *n > 255) {
              error("{" + std::string(item) + "}: a byte is 0-255");
              break;
            }
            bytes += static_cast<char>(*n);
            // What follows a bare 27 may move the cursor anywhere, so the position is forgotten
            // until the next {cls} or {at}. Other control bytes leave the layout as it is.
            if (*n == 13) effects.push_back({kCr, 0});
            else if (*n == 10) effects.push_back({kLf, 0});
            else if (*n == 27) effects.push_back({kForget, 0});
            else if (*n >= 32) effects.push_back({kGlyphs, 1});
          }
        } else {
          error("unknown markup {" + std::string(item) + "}");
        }
        continue;
      }
      only_notes = false;
      const size_t at = i;
      const long cp = decode_utf8(line, i);
      if (cp < 0) {
        error("the file is not valid UTF-8 here");
        continue;
      }
      if (cp == '\t') {
        error("a tab: use blanks, or {byte 9} if the screen really sends one");
        continue;
      }
      if (cp < 0x20 || cp == 0x7F) {
        error("control character " + std::to_string(cp) + ": write it as {byte " +
              std::to_string(cp) + "}");
        continue;
      }
      auto b = glyph_byte(cp);
      if (!b) {
        error("\"" + std::string(line.substr(at, i - at)) + "\" is not a code page 437 character");
        continue;
      }
      // The code page byte is tested as well as the code point, since a printable glyph can map to
      // a control code.
      if (*b < 0x20 || *b == 0x7F) {
        error("\"" + std::string(line.substr(at, i - at)) + "\" is code page 437 byte " +
              std::to_string(*b) + ", a control code on a caller's terminal; write {byte " +
              std::to_string(*b) + "} if that is meant");
        continue;
      }
      bytes += static_cast<char>(*b);
      // A macro is counted when its second @ arrives: @NAME@ takes 1 + 4 + 1 = 6 columns, while
      // one with ADJ and without GAMENAME takes 2. The bytes themselves are copied unchanged.
      if (*b == '@') {
        if (!in_macro) { in_macro = true; macro_width = 1; macro_open = "@"; }
        else {
          ++macro_width;
          macro_open += '@';
          const bool adj = macro_open.find("ADJ") != std::string::npos &&
                           macro_open.find("GAMENAME") == std::string::npos;
          effects.push_back({kMacro, adj ? 2 : macro_width});
          in_macro = false;
        }
      } else if (in_macro) {
        ++macro_width;
        macro_open += static_cast<char>(*b);
      } else {
        effects.push_back({kGlyphs, 1});
      }
    }

    // Leaves pending_break as it was, so notes between two screen lines add no extra row. An empty
    // line has no note and is kept as a blank row.
    if (had_note && only_notes && bytes.empty()) continue;  // a line of notes only

    // The break moves the cursor before this line's effects are applied, or its glyphs would be
    // counted on the row above.
    if (pending_break) {
      out.text += "\r\n";
      layout.newline();
    }
    out.text += bytes;
    for (auto [kind, v] : effects) {
      switch (kind) {
        case kGlyphs: layout.advance(v); break;
        case kMacro: layout.advance(v); break;
        case kPlace: layout.place(v / 256, v % 256); break;
        case kRight: layout.right(v); break;
        case kForget: layout.forget(); break;
        case kCr: layout.carriage_return(); break;
        case kLf: layout.line_feed(); break;
      }
    }
    pending_break = !join;
  }
  if (in_macro)
    out.warnings.push_back({0, "an \"@\" opens a macro that is never closed; "
                               "the door prints the rest as it stands"});
  if (out.text.size() > static_cast<size_t>(kMaxText))
    out.errors.push_back({0, "the screen is " + std::to_string(out.text.size()) +
                                 " bytes; a screen holds at most 32767"});
  return out;
}

}  // namespace rb::slb
