/*
 * Plays a title picture and pages a help text. show_title_file reads the picture, cuts it into
 * pieces and gives the same bytes to an AnsiWriter for the local screen and, outside local mode,
 * to the serial link, polling for a key between pieces. In the writer, feed splits plain text from
 * escape sequences, control carries out a finished sequence, and sgr with apply_colours turns
 * colour codes into screen colours. One writer must serve the whole picture, because a cut may
 * fall inside a sequence.
 */
#include "door/title_help.h"

#include <algorithm>
#include <cstdlib>

#include "door/errors.h"
#include "door/input.h"
#include "door/numbers.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "platform/files.h"

namespace rb {

namespace {

constexpr char kEsc = '\x1b';
// ANSI colour numbers to PC colours (blue and red, cyan and brown swap).
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Parameter bytes past this count are dropped, which bounds memory on a damaged file; the sequence
// still runs to its final byte.
constexpr size_t kMaxParams = 64;

Share share_for(const Session& s) { return s.cfg.multi_node ? Share::Shared : Share::Plain; }

}  // namespace

AnsiWriter::AnsiWriter(Screen& screen) : screen_(screen) {}

// Fields are counted from 0 and split at semicolons: in "1;31", param(1, 0) starts after the first
// semicolon and gives 31. A missing or empty field gives the fallback.
int AnsiWriter::param(size_t k, int fallback) const {
  size_t start = 0;
  for (size_t i = 0; i < k; ++i) {
    start = params_.find(';', start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  int value = 0;
  bool any = false;
  for (size_t i = start; i < params_.size() && params_[i] != ';'; ++i) {
    // Non-digits are passed over, so "?25" reads as 25.
    if (params_[i] < '0' || params_[i] > '9') continue;
    // The cap is applied at every digit, so a long run of digits cannot overflow the int.
    value = std::min(9999, value * 10 + (params_[i] - '0'));
    any = true;
  }
  return any ? value : fallback;
}

// Reverse swaps the two base colours here and leaves the fields alone, so code 27 can bring the
// old pair back. Bold stays with whatever is the foreground, blink with the background.
void AnsiWriter::apply_colours() {
  int f = fg_ | (bold_ ? 8 : 0);
  int b = bg_ | (blink_ ? 8 : 0);
  if (reverse_) {
    f = bg_ | (bold_ ? 8 : 0);
    b = fg_ | (blink_ ? 8 : 0);
  }
  screen_.set_colours(f, b);
}

void AnsiWriter::sgr() {
  // One more than the semicolons, so an empty list still makes one pass with 0, which resets.
  // "0;1;33" resets, sets bold and picks kPcColour[3] = 6, giving foreground 14.
  const size_t count = static_cast<size_t>(std::count(params_.begin(), params_.end(), ';')) + 1;
  for (size_t k = 0; k < count; ++k) {
    const int n = param(k, 0);
    if (n == 0) {
      fg_ = 7;
      bg_ = 0;
      bold_ = blink_ = reverse_ = false;
    } else if (n == 1) {
      bold_ = true;
    } else if (n == 5 || n == 6) {
      blink_ = true;
    } else if (n == 7) {
      reverse_ = true;
    } else if (n == 22) {
      bold_ = false;
    } else if (n == 25) {
      blink_ = false;
    } else if (n == 27) {
      reverse_ = false;
    } else if (n >= 30 && n <= 37) {
      fg_ = kPcColour[n - 30];
    } else if (n == 39) {
      fg_ = 7;
    } else if (n >= 40 && n <= 47) {
      bg_ = kPcColour[n - 40];
    } else if (n == 49) {
      bg_ = 0;
    } else if (n >= 90 && n <= 97) {
      fg_ = kPcColour[n - 90];
      // The bright codes share the bold flag, so a later 30-37 stays bright until 0 or 22 clears
      // it.
      bold_ = true;
    } else if (n >= 100 && n <= 107) {
      bg_ = kPcColour[n - 100];
      blink_ = true;
    }
  }
  apply_colours();
}

void AnsiWriter::control(char final) {
  const int top = screen_.window_top(), bottom = screen_.window_bottom();
  const int row = screen_.row(), col = screen_.col();
  // A missing or zero count moves by one.
  const int n = std::max(1, param(0, 1));
  switch (final) {
    case 'm':
      sgr();
      break;
    case 'H':
    case 'f':
      // With a window starting at row 3, "5;10" lands on row 3 + 5 - 1 = 7, column 10.
      screen_.move_to(std::clamp(top + std::max(1, param(0, 1)) - 1, top, bottom),
                      std::clamp(param(1, 1), 1, Screen::kCols));
      break;
    case 'A':
      screen_.move_to(std::max(top, row - n), col);
      break;
    case 'B':
      screen_.move_to(std::min(bottom, row + n), col);
      break;
    case 'C':
      screen_.move_to(row, std::min(Screen::kCols, col + n));
      break;
    case 'D':
      screen_.move_to(row, std::max(1, col - n));
      break;
    case 'J':
      if (param(0, 0) == 2) screen_.clear_window();
      break;
    case 'K': {
      const int mode = param(0, 0);
      // Mode 0 blanks from the cursor to the right edge, 1 from the left edge to the cursor, and
      // other values the whole row.
      const int from = mode == 0 ? col : 1;
      const int to = mode == 1 ? col : Screen::kCols;
      for (int c = from; c <= to; ++c) screen_.set_cell(row, c, Cell{' ', screen_.attribute()});
      break;
    }
    case 's':
      saved_row_ = row;
      saved_col_ = col;
      break;
    case 'u':
      screen_.move_to(std::clamp(saved_row_, top, bottom), saved_col_);
      break;
    default:
      break;  // modes, scroll regions and the rest mean nothing here
  }
}

void AnsiWriter::feed(std::string_view bytes) {
  std::string run;
  // Collected text must be printed before anything reads or moves the cursor or changes colours,
  // or it would appear at the new place in the new colours.
  auto flush = [&] {
    if (!run.empty()) screen_.print(run);
    run.clear();
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    switch (state_) {
      case State::Text:
        if (c == kEsc) {
          flush();
          state_ = State::Escape;
        } else if (c == '\b') {
          flush();
          if (screen_.col() > 1) screen_.move_to(screen_.row(), screen_.col() - 1);
        } else if (c == '\t') {
          flush();
          // Stops are at columns 9, 17, 25 and so on: from column 8 the cursor goes to 9, from 9
          // to 17.
          screen_.move_to(screen_.row(), std::min(Screen::kCols, ((screen_.col() - 1) / 8 + 1) * 8 + 1));
        } else {
          run += c;
        }
        break;
      case State::Escape:
        if (c == '[') {
          params_.clear();
          state_ = State::Csi;
        } else {
          state_ = State::Text;  // a two-byte escape: both bytes are dropped
        }
        break;
      case State::Csi: {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x40 && b <= 0x7E) {
          control(c);
          state_ = State::Text;
        } else if (b >= 0x20 && b < 0x40) {
          if (params_.size() < kMaxParams) params_ += c;
        } else {
          // A control byte breaks the sequence off and counts as text.
          state_ = State::Text;
          // Steps back so the same byte is read again as text; an ESC here thus starts a new
          // sequence.
          --i;
        }
        break;
      }
    }
  }
  flush();
}

void ansi_to_screen(Screen& screen, std::string_view bytes) {
  AnsiWriter writer(screen);
  writer.feed(bytes);
}

void scroll_window(Session& s, int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t lines,
                   int16_t attribute) {
  // The video services take the count modulo 256; a multiple of 256 blanks.
  const int count = std::abs(static_cast<int>(lines)) % 256;
  // The sign is put back after the modulo: -300 becomes -44.
  const int signed_count = lines < 0 ? -count : count;
  s.screen.scroll(top, left, bottom, right, signed_count, static_cast<uint8_t>(attribute & 0xFF));
}

void shutter_wipe(Session& s) {
  // Twelve one-line steps empty the upper half's 12 rows and the lower half's 11. Neighbouring
  // 16-column blocks move in opposite directions.
  for (int step = 0; step < 12; ++step) {
    for (int block = 0; block < 5; ++block) {
      const int16_t left = static_cast<int16_t>(block * 16 + 1);
      const int16_t right = static_cast<int16_t>(left + 15);
      const bool even = block % 2 == 0;
      scroll_window(s, 1, left, 12, right, even ? -1 : 1, 7);
      scroll_window(s, 13, left, 23, right, even ? 1 : -1, 7);
    }
    door_wait(s, 0.0075, false);
  }
}

void show_title_file(Session& s) {
  DoorState& d = s.d;
  if (d.ansi_mode != 1 && d.ansi_mode != 2) return;
  const std::string name = s.file_name(d.ansi_mode == 1 ? ".ANS" : ".ASC");
  if (!file_exists(name)) return;

  d.out_text.clear();
  door_print(s, 1, 1, 16, 0, 0);

  d.lock_retries = 0;
  std::string text = with_retry(s, [&] {
    File f = File::open(name, Access::Read, share_for(s));
    // The last byte is the end-of-file mark.
    const int64_t size = f.size();
    // An empty file gives 0 here instead of a negative length.
    const size_t shown = size > 0 ? std::min<size_t>(static_cast<size_t>(size - 1), kMaxTitleLength) : 0;
    return f.read_some(0, shown);
  });

  if (const size_t clear = text.find("\x1b[2J"); clear != std::string::npos) text.erase(clear, 4);

  // 1000 bytes make 23 pieces of 43 and a rest of 11. Under 23 bytes the pieces are empty and the
  // rest carries everything.
  const size_t q = text.size() / 23;
  const size_t rest = text.size() - 23 * q;
  AnsiWriter console(s.screen);

  for (size_t k = 0; k < 23; ++k) {
    const std::string_view piece = std::string_view(text).substr(k * q, q);
    console.feed(piece);
    d.in_key = local_key(s);
    if (!d.local_mode) {
      check_carrier(s);
      d.in_key = remote_key(s);
      s.link.serial_send(piece);
    }
    // Skipping leaves at once, without the closing wait and wipe.
    if (upper(d.in_key) == "S") {
      d.lock_retries = 0;
      return;
    }
  }
  if (rest > 0) {
    const std::string_view piece = std::string_view(text).substr(23 * q);
    console.feed(piece);
    if (!d.local_mode) {
      check_carrier(s);
      s.link.serial_send(piece);
    }
  }
  d.lock_retries = 0;

  door_wait(s, 5, true);
  shutter_wipe(s);
}

void show_help(Session& s, int16_t colour) {
  DoorState& d = s.d;
  d.clock_shown = 0;
  show_screen(s, 18, -1);

  // The whole text is read before the first page, so waiting for keys does not interrupt the
  // reading.
  const std::string text = with_retry(s, [&] { return read_file(s.file_name(".HPS"), share_for(s)); });
  int n = 0;
  int c = 1;
  for (const std::string& line : split_lines(text)) {
    ++n;
    d.out_text = line;
    if (!line.empty() && line[0] == '~') {
      // The mark becomes a blank but still counts in the width: 20 characters start at column 30.
      d.out_text[0] = ' ';
      // A centred line wider than the screen starts at the left edge.
      c = std::max(1, 40 - static_cast<int>(line.size() / 2));
    }
    door_print(s, static_cast<int16_t>(n + 3), static_cast<int16_t>(c), colour, -1, 0);
    // A page is 18 lines on rows 4 to 21.
    if (n == 18) {
      n = 0;
      show_screen(s, 19, 0);
      door_get_key(s, 1);
      if (upper(d.in_key) == "A") return;
      clear_lines(s, 4, 1, 21);
      clear_lines(s, 23, 1, 23);
    }
  }
  show_screen(s, 20, 0);
  door_get_key(s, 1);
  clear_lines(s, 23, 26, 23);
  d.lock_retries = 0;
}

}  // namespace rb
