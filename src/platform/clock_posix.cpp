// The system clock on POSIX: the C library's local time (which faketime
// moves), CLOCK_MONOTONIC for measuring waits, poll() for waiting.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "platform/clock_text.h"

namespace rb {

namespace {

std::tm local_now(timespec* ts_out = nullptr) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts_out) *ts_out = ts;
  std::tm tm{};
  time_t t = ts.tv_sec;
  localtime_r(&t, &tm);
  return tm;
}

double monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

using clock_text::date_of;
using clock_text::two;

SystemClock::SystemClock() : steady_origin_(time_of_day()), mono_origin_(monotonic_now()) {}

double SystemClock::steady() { return steady_origin_ + (monotonic_now() - mono_origin_); }

double SystemClock::time_of_day() {
  timespec ts{};
  std::tm tm = local_now(&ts);
  double t = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ts.tv_nsec / 1e9;
  return t >= 86400.0 ? 86399.999 : t;
}

std::string SystemClock::date_text() {
  std::tm tm = local_now();
  return date_of(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string SystemClock::time_text() {
  std::tm tm = local_now();
  return two(tm.tm_hour) + ":" + two(tm.tm_min) + ":" + two(std::min(tm.tm_sec, 59));
}

uint64_t SystemClock::seed_nanos() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

bool SystemClock::wait(std::span<pollfd> fds, double seconds) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    double elapsed = (now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
    double left = seconds - elapsed;
    // A pause longer than poll() can count is waited in one long stretch.
    int ms = !(left > 0) ? 0 : static_cast<int>(std::min(std::ceil(left * 1000.0), 2.0e9));
    int r = ::poll(fds.data(), fds.size(), ms);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
    return false;  // a signal (hang-up) ends the wait so the carrier is checked
  }
}

}  // namespace rb
