// The console on a terminal: the Screen drawn with ANSI sequences, keys
// decoded from what the terminal sends. The system's side is TerminalIo.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/signals.h"
#include "platform/terminal_io.h"

namespace rb {

namespace {

// How long an ESC may stand alone before it is the ESC key rather than the
// start of a function key's sequence.
constexpr double kEscapeWait = 0.05;
double monotonic_now() { return TerminalIo::now(); }

// PC colour numbers in ANSI order: blue is 1 on a PC and 4 in ANSI.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgr(uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x0F;
  std::string s = "\x1b[0;";
  s += std::to_string(fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8]);
  s += ';';
  // The high background bit is drawn as a bright background, as ANSI art
  // viewers show it, rather than as blinking text.
  s += std::to_string(bg < 8 ? 40 + kAnsiColour[bg] : 100 + kAnsiColour[bg - 8]);
  s += 'm';
  return s;
}

std::string move_to(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

class TerminalConsole : public Console {
 public:
  TerminalConsole(int in_fd, int out_fd, bool draw) : io_(in_fd, out_fd), draw_(draw && io_.has_output()) {}

  ~TerminalConsole() override { restore(); }

  void present(const Screen& screen) override {
    if (!draw_) return;
    // A terminal that has changed size is drawn again whole; on one smaller
    // than the screen what does not fit is left out rather than drawn over
    // the last row or column.
    const ConsoleSize view = size().value_or(ConsoleSize{Screen::kRows, Screen::kCols});
    if (view != view_) {
      view_ = view;
      drawn_ = false;
    }
    const int rows = std::min(view.rows, Screen::kRows);
    const int cols = std::min(view.cols, Screen::kCols);
    const bool cursor_changed = screen.cursor_visible() != cursor_on_ ||
                                screen.row() != cursor_row_ || screen.col() != cursor_col_;
    if (drawn_ && screen.version() == version_ && !cursor_changed) return;

    std::string out;
    if (!alternate_) {
      // The door draws on the terminal's second screen, so the sysop's own
      // (the shell and what was on it) comes back untouched at the end.
      out += "\x1b[?1049h";
      alternate_ = true;
    }
    if (!drawn_) {
      // Autowrap off, so the cell at row 25, column 80 does not scroll.
      out += "\x1b[0m\x1b[?7l\x1b[2J";
      attr_ = -1;
    }
    int at_row = -1, at_col = -1;  // where the terminal's cursor is, when known
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= cols; ++c) {
        const Cell cell = screen.cell(r, c);
        Cell& old = shadow_[(r - 1) * Screen::kCols + (c - 1)];
        if (drawn_ && cell == old) continue;
        if (r != at_row || c != at_col) out += move_to(r, c);
        if (cell.attr != attr_) {
          out += sgr(cell.attr);
          attr_ = cell.attr;
        }
        append_utf8(out, cp437_glyph(cell.ch));
        old = cell;
        at_row = r;
        at_col = c < cols ? c + 1 : -1;
      }
    }
    out += move_to(std::min(screen.row(), rows), std::min(screen.col(), cols));
    if (!drawn_ || screen.cursor_visible() != cursor_on_)
      out += screen.cursor_visible() ? "\x1b[?25h" : "\x1b[?25l";

    if (!write_all(out)) {
      drawn_ = false;  // the frame did not get through: draw it all next time
      return;
    }
    drawn_ = true;
    version_ = screen.version();
    cursor_on_ = screen.cursor_visible();
    cursor_row_ = screen.row();
    cursor_col_ = screen.col();
  }

  // Once the door is told to stop (SIGTERM) or its terminal hangs up
  // (SIGHUP), the keyboard has ended: keys typed ahead are not acted on, and
  // SETUP and EDIT leave by the way that writes nothing.
  std::string read_key() override {
    if (hangup_received() || !peek()) return {};
    return std::exchange(peeked_, std::string());
  }

  // A half-read sequence is no key yet: pending_deadline() wakes the wait
  // when it must be decided.
  bool key_waiting() override { return !hangup_received() && peek(); }

  int input_fd() const override { return eof_ || hangup_received() ? -1 : io_.wait_fd(); }
  bool input_ended() const override { return eof_ || !io_.has_input() || hangup_received(); }

  std::optional<ConsoleSize> size() const override { return io_.size(); }

  void leave_behind(std::string_view text) override { parting_ += text; }

  double pending_deadline() const override {
    if (hangup_received() || !decoder_.pending()) return -1;
    double left = pending_since_ + kEscapeWait - monotonic_now();
    return left > 0 ? left : 0;
  }

  void restore() override {
    if (draw_) {
      std::string out;
      if (alternate_) {
        // Cleared first, for a terminal without a second screen: its prompt
        // then starts at the top of an empty screen.
        out += "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h\x1b[?1049l";
        alternate_ = false;
      } else if (drawn_) {
        out += "\x1b[0m\x1b[?25h\x1b[?7h";
      }
      // Line by line, every other byte drawn as its glyph.
      for (size_t at = 0; at < parting_.size();) {
        size_t end = parting_.find('\n', at);
        if (end == std::string::npos) end = parting_.size();
        out += cp437_to_utf8(std::string_view(parting_).substr(at, end - at));
        if (end < parting_.size()) out += "\r\n";
        at = end + 1;
      }
      parting_.clear();
      drawn_ = false;
      if (!out.empty()) write_all(out);
    }
    io_.restore_mode();
  }

 private:
  // The next key, held in peeked_ until read_key takes it.
  bool peek() {
    if (!peeked_.empty()) return true;
    fill();
    decide_escape();
    peeked_ = decoder_.next();
    return !peeked_.empty();
  }

  // Reads what the keyboard has sent, without waiting.
  void fill() {
    if (eof_ || !io_.has_input()) return;
    std::string bytes;
    const TerminalIo::Read r = io_.read_some(bytes);
    if (!bytes.empty()) {
      const bool was_pending = decoder_.pending();
      decoder_.feed(bytes);
      if (decoder_.pending() && !was_pending) pending_since_ = monotonic_now();
    }
    // End of the keyboard (a closed pipe, a hung-up terminal): no more keys,
    // and nothing left to wake a wait for nothing.
    if (r == TerminalIo::Read::Ended) eof_ = true;
  }

  void decide_escape() {
    if (decoder_.pending() && (eof_ || monotonic_now() - pending_since_ >= kEscapeWait))
      decoder_.timeout();
  }

  bool write_all(std::string_view bytes) {
    switch (io_.write_all(bytes)) {
      case TerminalIo::Write::Done:
        return true;
      case TerminalIo::Write::Stalled:
        return false;  // try again with the next frame
      case TerminalIo::Write::Gone:
        break;
    }
    // The terminal has gone: keep the Screen, stop drawing.
    draw_ = false;
    return false;
  }

  TerminalIo io_;
  bool draw_;
  bool eof_ = false;
  KeyDecoder decoder_;
  std::string peeked_;
  double pending_since_ = 0;

  bool drawn_ = false;
  bool alternate_ = false;  // the door's screen is up
  ConsoleSize view_{Screen::kRows, Screen::kCols};
  std::string parting_;
  std::array<Cell, Screen::kRows * Screen::kCols> shadow_{};
  uint64_t version_ = 0;
  int attr_ = -1;
  bool cursor_on_ = true;
  int cursor_row_ = -1;
  int cursor_col_ = -1;
};

}  // namespace

std::unique_ptr<Console> make_terminal_console(int in_fd, int out_fd, bool draw) {
  return std::make_unique<TerminalConsole>(in_fd, out_fd, draw);
}

std::string console_size_problem(const Console& console, std::string_view title) {
  const std::optional<ConsoleSize> size = console.size();
  if (!size || (size->rows >= kMinConsoleSize.rows && size->cols >= kMinConsoleSize.cols)) return {};
  // Two short lines, so they read whole on the small terminal itself.
  return std::string(title) + " needs a terminal of at least " + std::to_string(kMinConsoleSize.cols) +
         " x " + std::to_string(kMinConsoleSize.rows) + ".\nThis one is " + std::to_string(size->cols) +
         " x " + std::to_string(size->rows) + ".";
}

void refuse_small_console(Console& console, std::string_view title) {
  const std::string problem = console_size_problem(console, title);
  if (problem.empty()) return;
  // Nothing has been drawn or written yet: the terminal is left as it was,
  // with the reason on it.
  console.leave_behind(problem + "\n");
  console.restore();
  std::exit(1);
}

}  // namespace rb
