#pragma once
// Run-time errors: the lock retry on multi-node systems, the start-up error
// screens and the error report with its line in RATLBONE.ERR.
#include <functional>
#include <string>
#include <string_view>

#include "door/session.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace rb {

std::string error_message(int code);
// The line an error report appends to RATLBONE.ERR, CR LF included; a
// failure of one file (`failure`, naming it) follows the time.
std::string error_log_line(Session& s, int code, const std::string& failure = {});

// Runs `op`, retrying a lock conflict (error 70) on a multi-node system: each
// try waits up to a second for the other node, 25 tries at the most; then,
// or for any other error, rethrows. lock_retries goes back to 0 when `op`
// completes.
template <class Op>
auto with_retry(Session& s, Op&& op) -> decltype(op());

// The waits of one retried operation. A try lasts a second, as the other node
// is given; within it the operation is tried again after short, growing
// pauses, so that it goes on as soon as the file is free instead of at the
// next whole second.
class LockWait {
 public:
  explicit LockWait(Session& s) : s_(s) {}
  // After an attempt that failed with `e`: pauses before the next one.
  // Anything but a lock conflict on a multi-node system (a file the door may
  // not open, named in the error, among them) is rethrown. A second in which
  // the locked file changed (another node wrote it: a queue that moves)
  // counts no retry and starts the count again.
  void pause_after(const RuntimeError& e);

 private:
  // The pause itself. A second gone by counts one retry in lock_retries (and
  // the 26th reports the error).
  void pause();

  Session& s_;
  double try_ends_ = -1;  // steady time the current try's second is over
  double step_ = 0;
  std::string file_;       // the locked file, when the conflict named it
  std::string seen_;       // its size and time at the start of the second
};

// Opens a file with its lock, as File::open does, but on a multi-node system
// waits for a lock another node holds instead of trying again and again: the
// wait wakes the moment the holder lets go, so a queue of nodes passes the
// file on one after another without delay. A second in which the file
// neither grew, shrank nor was replaced is a second in which nothing moved:
// 25 of them in a row end with the report "Permission denied", as the
// retries do. `access` is Read or ReadWrite.
File open_locked(Session& s, std::string_view name, Access access, Share share);

// The ending branch: an error screen during start-up, else the report. Never
// returns (throws ProgramEnd). The program then exits with status 1. A
// `failure` names the file that could not be read or written, and the report
// says so in place of the code's general text.
[[noreturn]] void fatal_error(Session& s, int code, const std::string& failure = {});
[[noreturn]] void report_error(Session& s, int code, const std::string& failure = {});
// The local screen's rows, left on the sysop's terminal once the door's own
// screen is put away: otherwise what it says would vanish the moment the
// door ends. A `failure` (naming a file) follows them.
void leave_screen_behind(Session& s, const std::string& failure = {});
// Entry for an error caught at the top of the program.
[[noreturn]] void on_runtime_error(Session& s, int code);
[[noreturn]] void on_runtime_error(Session& s, const RuntimeError& e);

template <class Op>
auto with_retry(Session& s, Op&& op) -> decltype(op()) {
  LockWait wait(s);
  for (;;) {
    try {
      if constexpr (std::is_void_v<decltype(op())>) {
        op();
        s.d.lock_retries = 0;
        return;
      } else {
        auto r = op();
        s.d.lock_retries = 0;
        return r;
      }
    } catch (const RuntimeError& e) {
      wait.pause_after(e);
    }
  }
}

}  // namespace rb
