#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <string>
#include <utility>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"

namespace rb {

namespace {

// How long an ESC may stand alone before it is the ESC key rather than the
// start of a function key's sequence.
constexpr double kEscapeWait = 0.05;
// A terminal that takes no output for this long loses the frame; the next
// present draws everything again.
constexpr int kStallMs = 2000;

double monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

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
  TerminalConsole(int in_fd, int out_fd, bool draw)
      : in_fd_(in_fd), out_fd_(out_fd), draw_(draw && out_fd >= 0) {
    if (in_fd_ >= 0 && ::isatty(in_fd_) && ::tcgetattr(in_fd_, &saved_) == 0) {
      termios raw = saved_;
      // Every key comes through as typed: no echo, no line editing, and ^C
      // or ^S are keys rather than signals or flow control.
      raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
      raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      if (::tcsetattr(in_fd_, TCSANOW, &raw) == 0) raw_mode_ = true;
    }
  }

  ~TerminalConsole() override { restore(); }

  void present(const Screen& screen) override {
    if (!draw_) return;
    const bool cursor_changed = screen.cursor_visible() != cursor_on_ ||
                                screen.row() != cursor_row_ || screen.col() != cursor_col_;
    if (drawn_ && screen.version() == version_ && !cursor_changed) return;

    std::string out;
    if (!drawn_) {
      // Autowrap off, so the cell at row 25, column 80 does not scroll.
      out += "\x1b[0m\x1b[?7l\x1b[2J";
      attr_ = -1;
    }
    int at_row = -1, at_col = -1;  // where the terminal's cursor is, when known
    for (int r = 1; r <= Screen::kRows; ++r) {
      for (int c = 1; c <= Screen::kCols; ++c) {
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
        at_col = c < Screen::kCols ? c + 1 : -1;
      }
    }
    out += move_to(screen.row(), screen.col());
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

  std::string read_key() override {
    if (!peek()) return {};
    return std::exchange(peeked_, std::string());
  }

  // A half-read sequence is no key yet: pending_deadline() wakes the wait
  // when it must be decided.
  bool key_waiting() override { return peek(); }

  int input_fd() const override { return eof_ ? -1 : in_fd_; }
  bool input_ended() const override { return eof_ || in_fd_ < 0; }

  double pending_deadline() const override {
    if (!decoder_.pending()) return -1;
    double left = pending_since_ + kEscapeWait - monotonic_now();
    return left > 0 ? left : 0;
  }

  void restore() override {
    if (drawn_ && draw_) {
      write_all("\x1b[0m\x1b[?25h\x1b[?7h");
      drawn_ = false;
    }
    if (raw_mode_) {
      ::tcsetattr(in_fd_, TCSANOW, &saved_);
      raw_mode_ = false;
    }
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
    if (eof_ || in_fd_ < 0) return;
    for (;;) {
      pollfd p{in_fd_, POLLIN, 0};
      int r = ::poll(&p, 1, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return;
      std::array<char, 4096> buf;
      ssize_t n = ::read(in_fd_, buf.data(), buf.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      if (n <= 0) {
        // End of the keyboard (a closed pipe, a hung-up terminal): no more
        // keys, and no descriptor left to wake a wait for nothing.
        eof_ = true;
        return;
      }
      const bool was_pending = decoder_.pending();
      decoder_.feed(std::string_view(buf.data(), static_cast<size_t>(n)));
      if (decoder_.pending() && !was_pending) pending_since_ = monotonic_now();
      if (static_cast<size_t>(n) < buf.size()) return;
    }
  }

  void decide_escape() {
    if (decoder_.pending() && (eof_ || monotonic_now() - pending_since_ >= kEscapeWait))
      decoder_.timeout();
  }

  bool write_all(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(out_fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd p{out_fd_, POLLOUT, 0};
        int r = ::poll(&p, 1, kStallMs);
        if (r > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL))) continue;
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return false;  // stalled: try again with the next frame
      }
      // The terminal has gone: keep the Screen, stop drawing.
      draw_ = false;
      return false;
    }
    return true;
  }

  int in_fd_;
  int out_fd_;
  bool draw_;
  bool raw_mode_ = false;
  termios saved_{};
  bool eof_ = false;
  KeyDecoder decoder_;
  std::string peeked_;
  double pending_since_ = 0;

  bool drawn_ = false;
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

}  // namespace rb
