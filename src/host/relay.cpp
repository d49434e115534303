#include "host/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "host/door_run.h"
#include "platform/signals.h"

namespace rb::host {

namespace {

void set_nonblocking(int fd, bool on) {
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, on ? fl | O_NONBLOCK : fl & ~O_NONBLOCK);
}

// Writes what it can of `pending`; false when the far side is gone.
bool write_some(int fd, std::string& pending) {
  // A caller gone is an error here, not a SIGPIPE.
  ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
  if (n < 0 && errno == ENOTSOCK) n = ::write(fd, pending.data(), pending.size());
  if (n > 0) {
    pending.erase(0, static_cast<size_t>(n));
    return true;
  }
  return n < 0 && (errno == EAGAIN || errno == EINTR);
}

enum class Read { Some, None, Gone };
Read read_some(int fd, std::string& into) {
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<size_t>(n));
    return Read::Some;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Read::None;
  return Read::Gone;
}

}  // namespace

bool KeyWatch::feed(std::string_view bytes) {
  for (const char ch : bytes) {
    if (seen_) return true;
    const auto c = static_cast<unsigned char>(ch);
    switch (st_) {
      case St::Data:
        if (telnet_ && c == 255) st_ = St::Iac;
        else if (c == 0x1b) st_ = St::Esc;
        else if (c != 0) seen_ = true;
        break;
      case St::Iac:  // IAC IAC is a 255 typed; WILL .. DONT take an option
        if (c == 255) seen_ = true;
        st_ = c == 250 ? St::Sb : c >= 251 ? St::IacOpt : St::Data;
        break;
      case St::IacOpt: st_ = St::Data; break;
      case St::Sb: if (c == 255) st_ = St::SbIac; break;
      case St::SbIac: st_ = c == 240 ? St::Data : St::Sb; break;
      case St::Esc:  // ESC [ or ESC O opens a sequence; ESC then a key is the Escape key
        if (c == '[' || c == 'O') st_ = St::Csi;
        else seen_ = true;
        break;
      case St::Csi:
        if (c >= 0x40 && c <= 0x7e) st_ = St::Data;
        break;
    }
  }
  return seen_;
}

Relay::Relay(int in_fd, int out_fd, Filter filter, std::string first)
    : in_(in_fd), out_(out_fd), filter_(std::move(filter)) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
  // The door's end is kept clear of the descriptors it is given.
  door_fd_ = ::fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
  ::close(sv[1]);
  mine_ = sv[0];
  to_door_ = filter_(first);
}

Relay::~Relay() {
  if (door_fd_ >= 0) ::close(door_fd_);
  if (mine_ >= 0) ::close(mine_);
}

void Relay::want_key_within(int ms, bool telnet) {
  key_ms_ = ms;
  keys_ = KeyWatch(telnet);
}

int Relay::carry(pid_t door) {
  if (door_fd_ >= 0) ::close(door_fd_);  // the door has its own
  door_fd_ = -1;
  // The door hears of a hang-up once: a second signal could cut into its save.
  const bool passed_on = mine_ >= 0 && run(door);
  return door > 0 ? wait_door(door, passed_on) : -1;
}

bool Relay::run(pid_t door) {
  // The door's end closes when the door ends, unless something it started
  // still holds it: its pidfd says so then.
  const int pidfd = door > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, door, 0)) : -1;
  bool passed_on = false;
  set_nonblocking(in_, true);
  set_nonblocking(out_, true);
  set_nonblocking(mine_, true);
  std::string to_caller;
  bool caller_open = true;  // the caller still sends
  bool door_open = true;    // the door still runs
  auto caller_gone = [&] {
    // The door reads the end of its line, as on a hang-up.
    if (caller_open) ::shutdown(mine_, SHUT_WR);
    caller_open = false;
    to_door_.clear();
  };
  using Clock = std::chrono::steady_clock;
  const bool watch = key_ms_ >= 0;
  // The time for a key counts from the door's first output, not from its
  // start: a door slow to start on a loaded machine costs its caller none.
  std::optional<Clock::time_point> key_due;
  if (watch) keys_.feed(to_door_);  // typed ahead, before the door began
  // Hang-ups are held back while the loop works and let in only while it
  // waits: one that comes after the check below still wakes the wait.
  sigset_t hangups, outside;
  sigemptyset(&hangups);
  sigaddset(&hangups, SIGHUP);
  sigaddset(&hangups, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &hangups, &outside);
  while (door_open || !to_caller.empty()) {
    if (hangup_received() && !passed_on && door > 0) {
      ::kill(door, SIGHUP);
      passed_on = true;
    }
    int wait = -1;
    if (watch && !key_due && !to_caller.empty()) key_due = Clock::now() + std::chrono::milliseconds(key_ms_);
    if (key_due && caller_open && !keys_.seen()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*key_due - Clock::now()).count();
      if (left <= 0) {
        no_key_ = true;
        caller_gone();
        continue;
      }
      wait = static_cast<int>(left) + 1;
    }
    // A side is read only once what it sent before has gone on.
    pollfd p[4] = {{caller_open && to_door_.empty() ? in_ : -1, POLLIN, 0},
                   {door_open ? mine_ : -1, 0, 0},
                   {to_caller.empty() ? -1 : out_, POLLOUT, 0},
                   {door_open ? pidfd : -1, POLLIN, 0}};
    if (to_caller.empty()) p[1].events |= POLLIN;
    if (!to_door_.empty()) p[1].events |= POLLOUT;
    timespec until{wait / 1000, (wait % 1000) * 1000000L};
    if (::ppoll(p, 4, wait < 0 ? nullptr : &until, &outside) < 0) {
      if (errno != EINTR) break;
      continue;
    }
    if (p[3].revents) {
      // The door has ended: what it sent is in the line already.
      while (read_some(mine_, to_caller) == Read::Some) {
      }
      door_open = false;
    }
    if (p[0].revents) {
      std::string got;
      const Read r = read_some(in_, got);
      if (r == Read::Some) {
        const std::string keys = filter_(got);
        if (watch) keys_.feed(keys);
        to_door_ += keys;
      }
      if (r == Read::Gone) caller_gone();
    }
    if ((p[1].revents & POLLOUT) && !write_some(mine_, to_door_)) to_door_.clear();
    if ((p[1].revents & ~POLLOUT) && read_some(mine_, to_caller) == Read::Gone) door_open = false;
    if (p[2].revents && !write_some(out_, to_caller)) {
      to_caller.clear();  // the caller is gone: what the door still sends is dropped
      caller_gone();
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &outside, nullptr);
  if (pidfd >= 0) ::close(pidfd);
  set_nonblocking(in_, false);
  set_nonblocking(out_, false);
  return passed_on;
}

}  // namespace rb::host
