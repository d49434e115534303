#include "platform/clock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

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

std::string two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

std::string date_of(int year, int month, int day) {
  char b[40];  // room for any int, though dates fit in ten
  std::snprintf(b, sizeof b, "%02d-%02d-%04d", month, day, year);
  return b;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_days(int m, int y) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && leap(y)) ? 29 : d[(m - 1) % 12];
}

double monotonic_now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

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

FakeClock::FakeClock(int year, int month, int day, double tod)
    : year_(year), month_(month), day_(day), tod_(tod), steady_(tod) {}

void FakeClock::set(int year, int month, int day, double tod) {
  year_ = year;
  month_ = month;
  day_ = day;
  tod_ = tod;
  steady_ = tod;
}

std::string FakeClock::date_text() { return date_of(year_, month_, day_); }

std::string FakeClock::time_text() {
  int t = static_cast<int>(tod_);
  return two(t / 3600) + ":" + two(t / 60 % 60) + ":" + two(t % 60);
}

void FakeClock::advance(double seconds) {
  steady_ += seconds;
  step(seconds);
}

void FakeClock::step(double seconds) {
  tod_ += seconds;
  while (tod_ < 0) {
    tod_ += 86400.0;
    if (--day_ < 1) {
      if (--month_ < 1) {
        month_ = 12;
        --year_;
      }
      day_ = month_days(month_, year_);
    }
  }
  while (tod_ >= 86400.0) {
    tod_ -= 86400.0;
    if (++day_ > month_days(month_, year_)) {
      day_ = 1;
      if (++month_ > 12) {
        month_ = 1;
        ++year_;
      }
    }
  }
}

bool FakeClock::wait(std::span<pollfd>, double seconds) {
  // Nothing outside the fakes can arrive: the whole pause passes at once, and
  // at least a little time so that polling loops always make progress.
  double step = seconds > 0 ? seconds : 0.001;
  waited_ += step;
  advance(step);
  return false;
}

}  // namespace rb
