#pragma once
// Run-time errors: the lock retry on multi-node systems, the start-up error
// screens and the error report with its line in RATLBONE.ERR.
#include <functional>
#include <string>

#include "door/session.h"
#include "platform/errors.h"

namespace rb {

std::string error_message(int code);
// The line an error report appends to RATLBONE.ERR, CR LF included; a
// failure of one file (`failure`, naming it) follows the time.
std::string error_log_line(Session& s, int code, const std::string& failure = {});

// Runs `op`, retrying a lock conflict (error 70) on a multi-node system once a
// second, 25 times at the most; then, or for any other error, rethrows.
// lock_retries goes back to 0 when `op` completes.
template <class Op>
auto with_retry(Session& s, Op&& op) -> decltype(op());
void lock_retry_pause(Session& s, const RuntimeError& e);  // rethrows when out of retries

// The ending branch: an error screen during start-up, else the report. Never
// returns (throws ProgramEnd). The program then exits with status 1. A
// `failure` names the file that could not be read or written, and the report
// says so in place of the code's general text.
[[noreturn]] void fatal_error(Session& s, int code, const std::string& failure = {});
[[noreturn]] void report_error(Session& s, int code, const std::string& failure = {});
// Entry for an error caught at the top of the program.
[[noreturn]] void on_runtime_error(Session& s, int code);
[[noreturn]] void on_runtime_error(Session& s, const RuntimeError& e);

template <class Op>
auto with_retry(Session& s, Op&& op) -> decltype(op()) {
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
      lock_retry_pause(s, e);
    }
  }
}

}  // namespace rb
