/*
 * Moves bytes between host and caller over descriptors it neither opens nor closes. A hang-up, a
 * failed read or write, or a passed deadline sets gone_, and from then on send and receive give up
 * at once. Terminal and descriptor modes are changed only for a while and then put back, because
 * the door uses the same line.
 */
#include "host/caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <sodium.h>

#include "platform/signals.h"

namespace rb::host {

CallerLine::CallerLine(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {}

CallerLine::~CallerLine() { restore(); }

void CallerLine::make_raw() {
  // raw_ is tested first, so a second call cannot overwrite the saved settings with raw ones.
  if (raw_ || !::isatty(in_) || ::tcgetattr(in_, &saved_) != 0) return;
  termios t = saved_;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(in_, TCSANOW, &t) == 0) raw_ = true;
}

void CallerLine::restore() {
  if (!raw_) return;
  ::tcsetattr(in_, TCSANOW, &saved_);
  raw_ = false;
}

bool CallerLine::send(std::string_view bytes) {
  if (bytes.empty() || gone_) return !gone_;
  // Non-blocking for this write only: the door gets the line as it was.
  const int flags = ::fcntl(out_, F_GETFL);
  // The flag belongs to the open file, which duplicated descriptors share, so it is put back
  // below, and only if it was changed here.
  const bool toggle = flags >= 0 && !(flags & O_NONBLOCK);
  if (toggle) ::fcntl(out_, F_SETFL, flags | O_NONBLOCK);
  while (!gone_ && !bytes.empty()) {
    if (hangup_received()) {
      gone_ = true;
      break;
    }
    const ssize_t n = ::write(out_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0) {
        stalled_ = gone_ = true;
        break;
      }
      // Waits at most a second at a time, so the hang-up flag is looked at again even when the
      // deadline is far off.
      pollfd p{out_, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    } else if (!(n < 0 && errno == EINTR)) {
      gone_ = true;
    }
  }
  if (toggle) ::fcntl(out_, F_SETFL, flags);
  return !gone_;
}

void CallerLine::finish(int max_ms) {
  struct stat st {};
  if (::fstat(out_, &st) != 0 || !S_ISSOCK(st.st_mode)) return;
  ::shutdown(out_, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  char buf[512];
  for (;;) {
    // Counted anew each round, so a caller who keeps sending cannot stretch the wait past max_ms.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return;
    const ssize_t n = ::read(in_, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
  }
}

CallerLine::Got CallerLine::receive(std::string& into, int timeout_ms) {
  if (gone_) return Got::Gone;
  pollfd p{in_, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (hangup_received()) {
    gone_ = true;
    return Got::Gone;
  }
  if (r == 0) return Got::Idle;
  // A signal that is no hang-up returns Data with nothing appended, so Data does not promise new
  // bytes.
  if (r < 0) return errno == EINTR ? Got::Data : (gone_ = true, Got::Gone);
  char buf[512];
  const ssize_t n = ::read(in_, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<size_t>(n));
    sodium_memzero(buf, sizeof buf);  // it may be a password
    return Got::Data;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Got::Data;
  gone_ = true;
  return Got::Gone;
}

}  // namespace rb::host
