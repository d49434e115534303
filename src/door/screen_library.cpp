#include "door/screen_library.h"

#include <algorithm>
#include <cstring>

#include "door/errors.h"
#include "door/output.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace rb {

namespace {

constexpr char kEsc = '\x1b';

int32_t get_le32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(b[at + k]);
  return static_cast<int32_t>(v);
}

void put_le32(std::string& out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

bool text_fits(const ScreenIndexEntry& e, int64_t file_size) {
  return e.start >= 1 && e.length >= 0 && e.length <= kMaxScreenLength &&
         static_cast<int64_t>(e.start) - 1 + e.length <= file_size;
}

// Colour bytes of the codes: the character "0" stands for black.
int16_t colour_byte(char c) { return c == '0' ? 0 : static_cast<uint8_t>(c); }

bool hot_key_hit(const Session& s) {
  const DoorState& d = s.d;
  return d.hotkey_mode && !d.in_key.empty() && d.hot_keys.find(d.in_key) != std::string::npos;
}

void flush_text(Session& s) {
  if (!s.d.out_text.empty()) door_print_here(s, -1, -1);
}

}  // namespace

ScreenIndexEntry parse_index_entry(std::string_view bytes28) {
  ScreenIndexEntry e;
  if (bytes28.size() < static_cast<size_t>(kIndexEntrySize)) return e;
  e.start = get_le32(bytes28, 0);
  e.length = get_le32(bytes28, 4);
  e.name = std::string(bytes28.substr(8, 20));
  return e;
}

std::string encode_index_entry(const ScreenIndexEntry& e) {
  std::string out;
  out.reserve(kIndexEntrySize);
  put_le32(out, e.start);
  put_le32(out, e.length);
  std::string name = e.name.substr(0, 20);
  name.resize(20, ' ');
  out += name;
  return out;
}

std::optional<std::string> screen_text(std::string_view library, int number) {
  if (number < 1) return std::nullopt;
  const size_t at = static_cast<size_t>(number - 1) * kIndexEntrySize;
  if (at + kIndexEntrySize > library.size()) return std::nullopt;
  ScreenIndexEntry e = parse_index_entry(library.substr(at, kIndexEntrySize));
  if (!text_fits(e, static_cast<int64_t>(library.size()))) return std::nullopt;
  return std::string(library.substr(static_cast<size_t>(e.start) - 1, static_cast<size_t>(e.length)));
}

std::string expand_macro(const Session& s, std::string_view macro_text) {
  const DoorState& d = s.d;
  const GameConfig& c = s.cfg;
  auto has = [&](const char* k) { return macro_text.find(k) != std::string_view::npos; };

  // Tested in this order, so that BBSTYPE is found before BBS.
  std::string v;
  if (has("GAMENAME")) v = d.game_title;
  else if (has("VERSION")) v = "Version " + d.version_text;
  else if (has("COPYRIGHT")) v = d.copyright_text;
  else if (has("BBSTYPE")) v = c.bbs_type;
  else if (has("COMMENT")) v = c.comment;
  else if (has("ADJ")) return std::to_string(d.midnight_minutes);  // at its own width
  else if (has("BBS")) v = c.bbs_name;
  else if (has("SYSOP")) v = c.sysop_name;
  else if (has("FN")) v = d.base_name;

  const size_t w = macro_text.size();
  std::string field(w, ' ');
  size_t start = 0;
  if (has("~")) {
    // (w - len + 1) / 2, rounded toward zero, counted from 1 and at least 1.
    long long st = (static_cast<long long>(w) - static_cast<long long>(v.size()) + 1) / 2;
    start = static_cast<size_t>(std::max(1LL, st)) - 1;
  }
  if (start < w) field.replace(start, std::min(v.size(), w - start), v, 0, std::min(v.size(), w - start));
  return field;
}

bool show_screen_text(Session& s, std::string_view text) {
  DoorState& d = s.d;
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const char ch = text[i];
    if (ch == kEsc) {
      flush_text(s);
      if (hot_key_hit(s)) return true;
      if (i + 1 >= size) break;  // a lone ESC at the end is dropped
      const char code = text[i + 1];
      if (code == 'F' || code == 'B' || code == 'J') {
        if (i + 2 >= size) break;  // the code's byte is missing
        const char arg = text[i + 2];
        if (code == 'F') {
          set_colour(s, colour_byte(arg), -1);
        } else if (code == 'B') {
          set_colour(s, -1, colour_byte(arg));
        } else {
          d.out_text = std::string(1, kEsc) + "J" + std::to_string(static_cast<uint8_t>(arg));
          door_print_here(s, -1, -1);
        }
        i += 3;
        if (hot_key_hit(s)) return true;
      } else if (code == 'P') {
        if (i + 3 >= size) break;
        const int r = static_cast<uint8_t>(text[i + 2]);
        const int c = static_cast<uint8_t>(text[i + 3]);
        if (r >= 1 && r <= Screen::kRows && c >= 1 && c <= Screen::kCols) {
          d.out_text.clear();
          door_print(s, static_cast<int16_t>(r), static_cast<int16_t>(c), -1, -1, 0);
        }
        i += 4;
        if (hot_key_hit(s)) return true;
      } else {
        i += 1;  // the ESC is dropped; what follows is printed normally
      }
    } else if (ch == '@') {
      flush_text(s);
      // The flush read a key too: test it before the macro's print reads the next.
      if (hot_key_hit(s)) return true;
      const size_t close = text.find('@', i + 1);
      if (close == std::string_view::npos) {
        d.out_text.append(text.substr(i));  // no closing "@": the rest is plain text
        break;
      }
      d.out_text = expand_macro(s, text.substr(i, close - i + 1));
      door_print_here(s, -1, -1);
      i = close + 1;
      if (hot_key_hit(s)) return true;
    } else {
      // A whole run of plain text goes out in one print.
      size_t end = i;
      while (end < size && text[end] != kEsc && text[end] != '@') ++end;
      d.out_text.append(text.substr(i, end - i));
      i = end;
    }
  }
  flush_text(s);
  return hot_key_hit(s);
}

namespace {

void show_library_screen(Session& s, int16_t number) {
  // A node that holds the library (a sysop replacing it) is waited for.
  const std::string text = with_retry(s, [&] {
    File f = File::open(s.file_name(".SLB"), Access::Read,
                        s.cfg.multi_node ? Share::Shared : Share::Plain);
    // A number outside the index, or an entry pointing outside the file, is
    // a short read like any other.
    if (number < 1) throw RuntimeError(kReadPastEnd);
    ScreenIndexEntry e =
        parse_index_entry(f.read_at(static_cast<int64_t>(number - 1) * kIndexEntrySize, kIndexEntrySize));
    if (!text_fits(e, f.size())) throw RuntimeError(kReadPastEnd);
    return f.read_at(static_cast<int64_t>(e.start) - 1, static_cast<size_t>(e.length));
  });  // the file is closed before anything is drawn

  show_screen_text(s, text);
}

}  // namespace

void show_screen(Session& s, int16_t number, int16_t clear) {
  DoorState& d = s.d;
  bool stopped = false;
  if (clear) {
    d.out_text.clear();
    door_print(s, 1, 1, 16, 0, 0);
    stopped = hot_key_hit(s);  // a hot key read by the clear counts already
  } else if (d.hotkey_mode) {
    d.in_key.clear();  // only a key read during this display may stop it
  }
  if (!stopped) show_library_screen(s, number);

  if (d.end_after_screen) {
    s.screen.set_colours(7, 0);
    throw ProgramEnd{};
  }
}

}  // namespace rb
