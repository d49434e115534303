#pragma once
// The caller's connection while the host talks to them: a socket (inetd
// style) or sshd's pty on standard input/output. A pty is put in raw mode
// for the sign-in (the host echoes) and put back before the door starts.
#include <chrono>
#include <string>
#include <string_view>

#include <termios.h>

namespace rb::host {

class CallerLine {
 public:
  CallerLine(int in_fd, int out_fd);
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  // Raw mode on a terminal (nothing on a socket).
  void make_raw();
  void restore();

  using Clock = std::chrono::steady_clock;
  // Writes everything; false once the caller is gone. A caller who stops
  // reading fills the line, and a write never waits past the deadline: the
  // caller is then gone (and `stalled()`), so a bot that only sends can
  // hold nothing.
  bool send(std::string_view bytes);
  void set_deadline(Clock::time_point t) { deadline_ = t; }
  bool stalled() const { return stalled_; }
  enum class Got { Data, Idle, Gone };
  // Waits up to `timeout_ms` for bytes and appends them to `into`.
  Got receive(std::string& into, int timeout_ms);
  bool gone() const { return gone_; }
  // Ends a socket call so the last words arrive: a socket closed with
  // unread input is reset, and a reset can throw away what was sent. So
  // the sending side is shut and input drained until the caller closes
  // (or `max_ms` pass).
  void finish(int max_ms);
  int in_fd() const { return in_; }

 private:
  int in_;
  int out_;
  bool gone_ = false;
  bool stalled_ = false;
  bool raw_ = false;
  Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(60);
  termios saved_{};
};

}  // namespace rb::host
