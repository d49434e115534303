// What the clocks share: the texts, and the fake clock of the tests.
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock_text.h"
#include "platform/files.h"

namespace rb {

namespace clock_text {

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

}  // namespace clock_text

using clock_text::date_of;
using clock_text::month_days;
using clock_text::two;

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

bool Clock::wait_lock(File& f, bool exclusive, double seconds) { return f.wait_lock(exclusive, seconds); }

bool FakeClock::wait_lock(File& f, bool exclusive, double seconds) {
  const double end = steady_ + seconds;
  for (;;) {
    if (f.wait_lock(exclusive, 0)) return true;
    const double left = end - steady_;
    if (!(left > 1e-9)) return false;
    wait({}, std::min(0.005, left));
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
