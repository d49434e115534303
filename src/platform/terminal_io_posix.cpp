// The sysop's terminal on POSIX: raw mode through termios on a tty, reads
// that never wait (poll first), writes that wait a little for a slow one.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>

#include "platform/terminal_io.h"

namespace rb {

namespace {

// A terminal that takes no output for this long loses the frame; the next
// present draws everything again.
constexpr int kStallMs = 2000;

}  // namespace

struct TerminalIo::Saved {
  termios tio{};
};

TerminalIo::TerminalIo(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
  termios tio{};
  if (in_fd_ >= 0 && ::isatty(in_fd_) && ::tcgetattr(in_fd_, &tio) == 0) {
    termios raw = tio;
    // Every key comes through as typed: no echo, no line editing, and ^C
    // or ^S are keys rather than signals or flow control.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(in_fd_, TCSANOW, &raw) == 0) saved_ = new Saved{tio};
  }
}

TerminalIo::~TerminalIo() { restore_mode(); }

void TerminalIo::restore_mode() {
  if (!saved_) return;
  ::tcsetattr(in_fd_, TCSANOW, &saved_->tio);
  delete saved_;
  saved_ = nullptr;
}

TerminalIo::Read TerminalIo::read_some(std::string& out) {
  Read got = Read::Nothing;
  for (;;) {
    pollfd p{in_fd_, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return got;
    std::array<char, 4096> buf;
    ssize_t n = ::read(in_fd_, buf.data(), buf.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return got;
    if (n <= 0) return Read::Ended;
    out.append(buf.data(), static_cast<size_t>(n));
    got = Read::Data;
    if (static_cast<size_t>(n) < buf.size()) return got;
  }
}

TerminalIo::Write TerminalIo::write_all(std::string_view bytes) {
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
      if (r == 0) return Write::Stalled;
    }
    return Write::Gone;
  }
  return Write::Done;
}

std::optional<ConsoleSize> TerminalIo::size() const {
  winsize ws{};
  if (out_fd_ < 0 || ::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
    return std::nullopt;
  return ConsoleSize{ws.ws_row, ws.ws_col};
}

double TerminalIo::now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

int TerminalIo::open_device(const char* path) { return ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC); }

}  // namespace rb
