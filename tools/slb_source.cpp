#include "slb_source.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp437.h"

namespace rb::slb {

namespace {

// The byte that leads a control sequence: F or B with a colour, J with a column count, P with a
// row and a column.
constexpr char kEsc = '\x1b';

constexpr std::array<const char*, 16> kColourNames = {
    "black",    "blue",      "green",      "cyan",      "red",      "magenta",
    "brown",    "lightgrey", "darkgrey",   "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",  "white"};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, and
// bytes above 127 are negative where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A whole decimal (or 0x hexadecimal) number, nothing else.
std::optional<long> parse_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int base = 10;
  // "0x" alone is too short for this branch, so it is read as decimal and refused at the x. "0x1F"
  // gives 1 * 16 + 15 = 31.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  long v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * base + d;
    // Checked after each digit, so v is at most 100000 before the next multiplication and cannot
    // overflow. With no sign accepted, results run from 0 to 100000, and callers apply their own
    // limits.
    if (v > 100000) return std::nullopt;
  }
  return v;
}

// The result is a number that was understood, not yet a valid colour: "Yellow" gives 14, "gray"
// gives 7, and "200" gives 200. The limit differs between {fg} and {bg}, so compile_screen checks
// it.
std::optional<int> parse_colour(std::string_view word) {
  std::string w = lower(word);
  if (w == "grey" || w == "gray" || w == "lightgray") return 7;
  if (w == "darkgray") return 8;
  for (size_t k = 0; k < kColourNames.size(); ++k)
    if (w == kColourNames[k]) return static_cast<int>(k);
  if (auto n = parse_number(w)) return static_cast<int>(*n);
  return std::nullopt;
}

// Runs of blanks and commas count as one separator, so "at 5, 10" gives three words. No word is
// empty, which lets compile_directory look at w[0][0] once it knows that w is not empty. A tab is
// part of a word.
std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == ',') {
      if (!cur.empty()) out.push_back(cur), cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Decodes one UTF-8 code point at s[i]; advances i. Returns -1 when malformed.
long decode_utf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra;
  long cp;
  if (b0 < 0x80) { ++i; return b0; }
  // Each mask strips the length marker from the lead byte. E2 98 BA starts with cp = 2 and extra =
  // 2; the loop makes 2 * 64 + 24 = 152, then 152 * 64 + 58 = 9786, which is U+263A.
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; }
  else { ++i; return -1; }
  // The last byte needed is at i + extra, so that index has to lie inside the view. On failure the
  // rest of the line is skipped and reported as one error.
  if (i + extra >= s.size()) { i = s.size(); return -1; }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // i ends on the offending byte, which may itself begin a good character, and has moved by at
    // least one, so the caller cannot loop forever.
    if ((b & 0xC0) != 0x80) { i += k; return -1; }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// The code page 437 byte that shows this glyph, if there is one.
std::optional<uint8_t> glyph_byte(long cp) {
  // The glyph is encoded by itself and sent through the same conversion as names, so both follow
  // one table. A result of any length but one is refused, and so is a '?' that did not come from a
  // '?'.
  if (cp < 0) return std::nullopt;
  std::string one;
  append_utf8(one, static_cast<char32_t>(cp));
  std::string b = utf8_to_cp437(one);
  if (b.size() != 1) return std::nullopt;
  const auto byte = static_cast<uint8_t>(b[0]);
  if (byte == '?' && cp != '?') return std::nullopt;
  return byte;
}

// Follows the cursor while a screen is compiled, where its position is known
// (after {cls} or {at}), to warn about text that would run off the part of the
// screen a caller shares with the sysop's status lines.
struct Layout {
  // A screen may be shown wherever the cursor happens to be, so until {cls} or {at} fixes the
  // position the movement methods return at once and no warning is given.
  bool known = false;
  int row = 1, col = 1;
  int line = 0;
  // Compared with line in warn, so one source line yields at most one layout warning, whether for
  // a row or a column.
  int warned_line = -1;
  std::vector<Diagnostic>* warnings = nullptr;

  void warn(const std::string& m) {
    if (warned_line == line) return;
    warned_line = line;
    warnings->push_back({line, m});
  }
  void place(int r, int c) { known = true; row = r; col = c; }
  void forget() { known = false; }
  // col is where the next glyph goes, so n glyphs end at col + n - 1. One glyph at column 80 draws
  // the warning, makes col 81 and wraps to column 1 of the next row. The message caps the column
  // at 80, since text goes no further on one row.
  void advance(int n) {
    if (!known || n <= 0) return;
    if (col + n - 1 > 79) warn("text reaches column " + std::to_string(std::min(80, col + n - 1)) +
                               " (keep screens within columns 1-79)");
    col += n;
    while (col > 80) { col -= 80; ++row; check_row(); }
  }
  // Clamped rather than wrapped: 255 columns from column 1 leave the cursor at 80, on the same
  // row.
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
  // Called after each downward step, by wrapping, a line feed or a new line, so the first row
  // beyond 23 is noticed at once.
  void check_row() {
    if (row > 23) warn("text reaches row " + std::to_string(row) +
                       ": rows 24 and 25 are the sysop's status lines");
  }
};

bool is_raw_for_dump(uint8_t b) { return b < 0x20 || b == 0x7F || b == 0xFF; }

}  // namespace

// Each source line passes through three stages: parsing into bytes and effects, the decision to
// keep it, and the append to out.text together with the cursor moves. Errors are recorded and
// parsing goes on where it can, so the returned text can have gaps when there are errors.
CompiledScreen compile_screen(std::string_view source) {
  CompiledScreen out;
  Layout layout;
  layout.warnings = &out.warnings;

  // Lines; the line break at the very end of the file ends the last line.
  std::vector<std::string_view> lines;
  {
    size_t start = 0;
    // The test against the size keeps a final newline from producing an extra empty line: "a\n" is
    // one line, "a\n\n" is two. A CR before the newline is dropped, so both kinds of line end
    // compile alike.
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

  // Held back until another line is kept: source lines "a" and "b" give a, CR, LF, b with nothing
  // after the b.
  bool pending_break = false;  // the previous kept line wants CR LF before more
  std::string macro_open;      // text of a macro still open (for the layout)
  // Carried from line to line, since a macro can be split by a join or a line break. Its whole
  // width is then charged to the line where it closes.
  bool in_macro = false;
  int macro_width = 0;

  for (size_t ln = 0; ln < lines.size(); ++ln) {
    std::string_view line = lines[ln];
    layout.line = static_cast<int>(ln + 1);
    auto error = [&](const std::string& m) { out.errors.push_back({static_cast<int>(ln + 1), m}); };

    bool join = false;
    // Looks at the last byte before any markup is parsed, so a backslash that belongs to the
    // screen has to be followed by {}.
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
        // Tested first, since {{ is a printed brace and needs no closing one.
        if (i + 1 < line.size() && line[i + 1] == '{') {
          bytes += '{';
          only_notes = false;
          effects.push_back({kGlyphs, 1});
          i += 2;
          continue;
        }
        // The first closing brace ends the item, whatever the item holds, so a name with } in it
        // has to be given through {name-bytes}. If there is none, the rest of the line is given
        // up.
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
          // The length is checked after conversion, because the limit counts code page bytes and
          // one glyph can take several bytes in UTF-8. A later name item replaces an earlier one.
          std::string n = utf8_to_cp437(item.size() > 5 ? item.substr(5) : std::string_view{});
          if (n.size() > kNameSize) error("a screen name holds at most 20 characters");
          out.name = n;
          continue;
        }
        std::vector<std::string> w = split_words(item);
        if (!w.empty() && lower(w[0]) == "name-bytes") {
          had_note = true;
          std::string n;
          // Starts at 1 to pass over the key. {name-bytes 65 125} gives the two bytes of "A}";
          // with no values the name is empty.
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
          // Marks the line as part of the screen, so {} beside a note keeps the line from being
          // dropped.
          only_notes = false;
          continue;  // {} separates, and prints nothing
        }
        const std::string key = lower(w[0]);
        only_notes = false;
        auto want_args = [&](size_t n) {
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
          // One more than the last colour for {fg}, because value 16 is the clear-screen code that
          // {cls} writes; {bg} takes the first eight colours.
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
          // Packs two values into one effect: {at 12,40} gives 12 * 256 + 40 = 3112, and 3112 /
          // 256 is 12 with remainder 40. The range check above keeps the column below 256, as this
          // needs.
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
            // A byte given by value still moves the tracked cursor where its effect is plain. An
            // escape could start a sequence of any kind, so tracking stops there. An @ given this
            // way counts as one glyph and does not open a macro.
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
      // Remembers where the character began, because decode_utf8 moves i past it and the messages
      // below quote it from the source.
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
      // These bytes would act on the terminal instead of showing a glyph, so the source has to ask
      // for them openly with {byte}.
      if (*b < 0x20 || *b == 0x7F) {
        error("\"" + std::string(line.substr(at, i - at)) + "\" is code page 437 byte " +
              std::to_string(*b) + ", a control code on a caller's terminal; write {byte " +
              std::to_string(*b) + "} if that is meant");
        continue;
      }
      bytes += static_cast<char>(*b);
      // The first @ opens a macro and the second closes it, and its width is added at the close.
      // @SCORE@ counts 1 + 5 + 1 = 7 columns as written; a macro with ADJ in it counts 2, unless
      // it also has GAMENAME.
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

    // pending_break and join have no part in this, so a note between "a" and "b" leaves a single
    // CR LF between them. A blank line has no note and stays.
    if (had_note && only_notes && bytes.empty()) continue;  // a line of notes only

    // Comes before the bytes and the effects, so text and tracked cursor both start this line in
    // column 1 of the new row.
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
    // A joined line asks for no break, so the next kept line continues on the same screen row.
    pending_break = !join;
  }
  if (in_macro)
    out.warnings.push_back({0, "an \"@\" opens a macro that is never closed; "
                               "the door prints the rest as it stands"});
  // Measured on the compiled bytes, CR LF pairs and escape sequences included, not on the length
  // of the source.
  if (out.text.size() > static_cast<size_t>(kMaxText))
    out.errors.push_back({0, "the screen is " + std::to_string(out.text.size()) +
                                 " bytes; a screen holds at most 32767"});
  return out;
}

// Writes source that compile_screen turns back into the same bytes. A null name means that no name
// line is wanted, which dump_library uses when the file name already carries the name.
std::string decompile_screen(std::string_view text, const std::string* name) {
  std::string out;
  if (name) {
    // Bytes a glyph cannot carry ('}' ends the item, 0 shows as a blank) are
    // written by value.
    const bool plain = std::none_of(name->begin(), name->end(), [](char c) {
      return c == '}' || c == '\0';
    });
    if (plain) {
      out += "{name " + cp437_to_utf8(*name) + "}\n";
    } else {
      out += "{name-bytes";
      for (char c : *name) out += " " + std::to_string(static_cast<uint8_t>(c));
      out += "}\n";
    }
  }
  std::vector<uint8_t> raw;  // raw bytes waiting to be written as one {byte ...}
  // Gathers a run such as 1, 2, 3 into {byte 1 2 3}. Code that adds to out has to flush first, as
  // emit does, or the bytes would change places.
  auto flush_raw = [&] {
    if (raw.empty()) return;
    out += "{byte";
    for (uint8_t b : raw) out += " " + std::to_string(b);
    out += "}";
    raw.clear();
  };
  auto emit = [&](const std::string& s) {
    flush_raw();
    out += s;
  };
  // False while raw bytes are waiting, because their {byte ...} will follow the backslash and keep
  // it from ending the line.
  auto ends_in_backslash = [&] { return raw.empty() && !out.empty() && out.back() == '\\'; };

  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<uint8_t>(text[i]);
    // Recognised sequences are used up whole. One that is cut short or has a value outside the
    // ranges below goes on as single bytes: 27, J, 0 becomes {byte 27}J{byte 0}.
    if (b == 27 && i + 1 < n) {
      const char code = text[i + 1];
      if ((code == 'F' || code == 'B' || code == 'J') && i + 2 < n) {
        const auto v = static_cast<uint8_t>(text[i + 2]);
        if (code == 'F') {
          // The digit is black; a zero byte in its place is not, and keeps its own form as {byte
          // 0} so that the two stay distinct.
          if (v == '0') { emit("{fg black}"); i += 3; continue; }
          if (v >= 1 && v <= 15) { emit(std::string("{fg ") + kColourNames[v] + "}"); i += 3; continue; }
          if (v == 16) { emit("{cls}"); i += 3; continue; }
        } else if (code == 'B') {
          if (v == '0') { emit("{bg black}"); i += 3; continue; }
          if (v >= 1 && v <= 7) { emit(std::string("{bg ") + kColourNames[v] + "}"); i += 3; continue; }
        } else if (v >= 1) {
          emit("{right " + std::to_string(v) + "}");
          i += 3;
          continue;
        }
      } else if (code == 'P' && i + 3 < n) {
        const auto r = static_cast<uint8_t>(text[i + 2]);
        const auto c = static_cast<uint8_t>(text[i + 3]);
        if (r >= 1 && r <= 25 && c >= 1 && c <= 80) {
          // A placed run starts a source line of its own, joined to the one before.
          flush_raw();
          // The added backslash keeps the new source line from becoming a CR LF on the screen. At
          // the start of a source line no join is needed.
          if (!out.empty() && out.back() != '\n') out += "\\\n";
          emit("{at " + std::to_string(r) + "," + std::to_string(c) + "}");
          i += 4;
          continue;
        }
      }
    }
    // A CR LF pair becomes a source line end; a CR or LF by itself goes on to the raw bytes as
    // {byte 13} or {byte 10}.
    if (b == '\r' && i + 1 < n && text[i + 1] == '\n') {
      if (ends_in_backslash()) out += "{}";
      emit("\n");
      i += 2;
      continue;
    }
    if (is_raw_for_dump(b)) {
      raw.push_back(b);
      ++i;
      continue;
    }
    // Bytes from 128 up are converted one at a time to their UTF-8 form; below that, code page 437
    // and UTF-8 agree for the printable characters.
    if (b == '{') emit("{{");
    else if (b < 0x80) emit(std::string(1, static_cast<char>(b)));
    else emit(cp437_to_utf8(std::string_view(text.data() + i, 1)));
    ++i;
  }
  flush_raw();
  // The closing newline would otherwise follow a backslash, which the compiler would strip as a
  // join.
  if (ends_in_backslash()) out += "{}";
  out += "\n";
  return out;
}

namespace {

// Fixes the byte order whatever the machine: bits 0-7 go first, so 57 is stored as 57, 0, 0, 0.
void put_le32(std::string& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Starts with the highest byte and shifts it up, undoing put_le32. The caller must make sure that
// at + 3 lies inside b.
int32_t get_le32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(b[at + k]);
  return static_cast<int32_t>(v);
}

// Short names are filled with blanks, which read_library strips again, so blanks at the end of a
// name do not survive.
std::string padded_name(const std::string& name) {
  std::string n = name.substr(0, kNameSize);
  n.resize(kNameSize, ' ');
  return n;
}

}  // namespace

// The index size follows from the entry count alone, so each start is known before the texts are
// joined on. Entry k goes to index slot k, used or not, since a screen's number is its position.
std::string build_library(const std::vector<Entry>& entries) {
  const size_t index_size = entries.size() * kEntrySize;
  std::string index, texts;
  index.reserve(index_size);
  for (const Entry& e : entries) {
    // The + 1 is there because starts count from 1. For one entry of 28 bytes the text starts at
    // 29, which read_library turns back into offset 28.
    const auto start = static_cast<int32_t>(index_size + texts.size() + 1);
    put_le32(index, start);
    put_le32(index, e.used ? static_cast<int32_t>(e.text.size()) : 0);
    index += padded_name(e.used ? e.name : std::string());
    if (e.used) texts += e.text;
  }
  return index + texts;
}

// First walks the index, whose length has to be worked out, then checks each span against the file
// and copies its text. An entry pointing outside keeps its place and name but has no text.
ReadResult read_library(std::string_view image) {
  ReadResult r;
  const auto size = static_cast<int64_t>(image.size());
  int64_t index_end = size;
  std::vector<std::pair<int32_t, int32_t>> spans;
  std::vector<std::string> names;
  int64_t k = 0;
  // The first text found beyond the entries read so far shows where the index stops. With 28-byte
  // entries and a start of 85, index_end drops to 84 and three entries are read. Starts that point
  // back into the index are ignored here.
  while ((k + 1) * kEntrySize <= index_end) {
    const auto at = static_cast<size_t>(k * kEntrySize);
    const int32_t start = get_le32(image, at);
    const int32_t length = get_le32(image, at + 4);
    // A text starting beyond the entries read so far marks where the index ends.
    if (start >= 1 && static_cast<int64_t>(start) - 1 >= (k + 1) * kEntrySize && start - 1 < index_end &&
        (length > 0 || static_cast<int64_t>(start) - 1 < size))
      index_end = start - 1;
    spans.push_back({start, length});
    names.emplace_back(image.substr(at + 8, kNameSize));
    ++k;
  }
  for (size_t n = 0; n < spans.size(); ++n) {
    Entry e;
    auto [start, length] = spans[n];
    std::string name = names[n];
    const bool blank_name = name.find_first_not_of(' ') == std::string::npos;
    // Trailing blanks are padding.
    const size_t last = name.find_last_not_of(' ');
    name = last == std::string::npos ? std::string() : name.substr(0, last + 1);
    // Negative values and spans past the end are caught before substr, which would throw for a
    // start beyond the image. An entry of length 0 with an odd start is accepted without a
    // message.
    if (length < 0 || start < 1 || static_cast<int64_t>(start) - 1 + length > size) {
      if (length != 0)
        r.problems.push_back("entry " + std::to_string(n + 1) + " points outside the file (start " +
                             std::to_string(start) + ", length " + std::to_string(length) + ")");
      e.used = !blank_name;
      e.name = name;
    } else {
      e.text = std::string(image.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(length)));
      e.used = length > 0 || !blank_name;
      e.name = name;
    }
    r.entries.push_back(std::move(e));
  }
  return r;
}

// The reverse of source_file_name. The extension must be lowercase, and whatever follows the three
// digits must begin with a hyphen.
std::optional<SourceName> parse_source_file_name(std::string_view f) {
  if (f.size() < 7 || f.substr(f.size() - 4) != ".scr") return std::nullopt;
  if (!std::isdigit(static_cast<unsigned char>(f[0])) || !std::isdigit(static_cast<unsigned char>(f[1])) ||
      !std::isdigit(static_cast<unsigned char>(f[2])))
    return std::nullopt;
  SourceName s;
  s.number = (f[0] - '0') * 100 + (f[1] - '0') * 10 + (f[2] - '0');
  // Seven characters are not part of the name section: 012-menu.scr has 12, so 5 remain, "-menu",
  // and the hyphen is taken off below.
  std::string_view rest = f.substr(3, f.size() - 7);
  if (!rest.empty()) {
    if (rest[0] != '-') return std::nullopt;
    rest.remove_prefix(1);
  }
  s.name = std::string(rest);
  return s;
}

std::string source_file_name(int number, const std::string& name, bool& needs_name_line) {
  char num[8];
  std::snprintf(num, sizeof num, "%03d", number);
  const bool safe = std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '+';
  });
  needs_name_line = !safe;
  std::string file = num;
  if (safe) {
    if (!name.empty()) file += "-" + name;
  } else {
    // A readable stand-in; the {name} line carries the exact name.
    std::string stand_in;
    // "** Top 10 **" becomes Top_10: the leading signs add nothing while stand_in is empty, the
    // blank gives one underscore, and the trailing one is removed.
    for (char c : name) {
      const auto b = static_cast<unsigned char>(c);
      if (std::isalnum(b) || c == '-' || c == '_' || c == '.' || c == '+') stand_in += c;
      else if (!stand_in.empty() && stand_in.back() != '_') stand_in += '_';
    }
    while (!stand_in.empty() && stand_in.back() == '_') stand_in.pop_back();
    if (!stand_in.empty()) file += "-" + stand_in;
  }
  return file + ".scr";
}

namespace {

// Binary mode leaves CR bytes in place; compile_directory and compile_screen strip them from line
// ends themselves.
std::optional<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// The count from library.txt is read first, but it is compared with the screens after they are all
// in the map, when the highest number is known.
BuildResult compile_directory(const std::string& dir) {
  namespace fs = std::filesystem;
  BuildResult r;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    r.errors.push_back(dir + ": not a directory");
    return r;
  }
  std::vector<fs::path> files;
  for (const auto& de : fs::directory_iterator(dir, ec)) files.push_back(de.path());
  // Makes the result independent of the file system's order: of two files with one number, the
  // first by path is kept and the other reported.
  std::sort(files.begin(), files.end());

  int entries = 0;
  if (auto cfg = read_file(fs::path(dir) / "library.txt")) {
    std::istringstream in(*cfg);
    std::string line;
    int ln = 0;
    while (std::getline(in, line)) {
      ++ln;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto w = split_words(line);
      // Blank lines and comments pass; without the empty test, w[0] would not exist.
      if (w.empty() || w[0][0] == '#') continue;
      auto n = w.size() == 2 && lower(w[0]) == "entries" ? parse_number(w[1]) : std::nullopt;
      if (!n || *n < 1 || *n > 999) {
        r.errors.push_back(dir + "/library.txt:" + std::to_string(ln) +
                           ": expected \"entries N\" with N 1-999");
        continue;
      }
      entries = static_cast<int>(*n);
    }
  }

  std::map<int, Entry> screens;
  std::map<int, std::string> where;
  for (const fs::path& p : files) {
    const std::string fname = p.filename().string();
    if (p.extension() != ".scr") continue;
    auto sn = parse_source_file_name(fname);
    if (!sn || sn->number < 1) {
      r.errors.push_back(p.string() + ": a screen source is named NNN-name.scr (NNN from 001)");
      continue;
    }
    // where also covers files that could not be read, which screens does not, so a clash is
    // reported for those too.
    if (where.count(sn->number)) {
      r.errors.push_back(p.string() + ": screen " + std::to_string(sn->number) + " is also " +
                         where[sn->number]);
      continue;
    }
    where[sn->number] = fname;
    auto src = read_file(p);
    if (!src) {
      r.errors.push_back(p.string() + ": " + std::strerror(errno));
      continue;
    }
    CompiledScreen c = compile_screen(*src);
    auto at = [&](const Diagnostic& d) {
      return p.string() + (d.line ? ":" + std::to_string(d.line) : std::string()) + ": ";
    };
    for (const auto& d : c.errors) r.errors.push_back(at(d) + "error: " + d.message);
    for (const auto& d : c.warnings) r.warnings.push_back(at(d) + "warning: " + d.message);
    Entry e;
    e.used = true;
    e.text = std::move(c.text);
    // A name inside the source wins, even an empty one. Otherwise the part of the file name after
    // the hyphen is used, converted to the library's code page.
    e.name = c.name ? *c.name : utf8_to_cp437(sn->name);
    if (e.name.size() > static_cast<size_t>(kNameSize))
      r.errors.push_back(p.string() + ": the name \"" + sn->name + "\" is longer than 20 characters");
    screens[sn->number] = std::move(e);
  }

  // The map is ordered by number, so its last key is the highest screen.
  const int highest = screens.empty() ? 0 : screens.rbegin()->first;
  if (entries == 0) entries = std::max(kDefaultEntries, highest);
  if (highest > entries)
    r.errors.push_back(dir + ": screen " + std::to_string(highest) + " lies beyond the " +
                       std::to_string(entries) + " entries of library.txt");
  // Takes the larger of the two so that each screen has a slot, even after the error above. Screen
  // n goes to slot n - 1, and numbers without a source leave a default Entry.
  r.entries.resize(static_cast<size_t>(std::max(entries, highest)));
  for (auto& [n, e] : screens) r.entries[static_cast<size_t>(n - 1)] = std::move(e);
  return r;
}

// Writes one source per used entry and, where needed, library.txt. The first failure ends the run
// with its message; an empty string means success.
std::string dump_library(const std::vector<Entry>& entries, const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) return dir + ": cannot make the directory";
  for (const auto& de : fs::directory_iterator(dir, ec))
    if (de.path().extension() == ".scr" || de.path().filename() == "library.txt")
      return dir + " already holds screen sources; dump into an empty directory";

  int highest = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    if (!e.used) continue;
    // Entries are visited in rising order, so this ends as the highest used number, the same value
    // compile_directory will find from the files.
    highest = static_cast<int>(k + 1);
    bool needs_name = false;
    const std::string file = source_file_name(static_cast<int>(k + 1), e.name, needs_name);
    const std::string src = decompile_screen(e.text, needs_name ? &e.name : nullptr);
    std::ofstream out(fs::path(dir) / file, std::ios::binary);
    out << src;
    if (!out) return (fs::path(dir) / file).string() + ": cannot write";
  }
  const auto count = static_cast<int>(entries.size());
  // Without the file, compile_directory would choose this maximum. Unused entries at the end, or a
  // library smaller than kDefaultEntries, make the real count differ, and then it has to be
  // recorded.
  if (count != std::max(kDefaultEntries, highest)) {
    std::ofstream out(fs::path(dir) / "library.txt", std::ios::binary);
    out << "# The library's index has this many entries.\nentries " << count << "\n";
    if (!out) return dir + "/library.txt: cannot write";
  }
  return {};
}

}  // namespace rb::slb
