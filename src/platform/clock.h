#pragma once
// Time of day, date and waiting. Every wait of the door goes through
// Clock::wait, which blocks in poll() on the given descriptors until one is
// readable or the time is up, so an idle node costs no CPU (on Windows it
// waits on the console's and the socket's handles). The fake clock advances
// its time instead of sleeping.
#include "platform/wait.h"

#include <cstdint>
#include <span>
#include <string>

namespace rb {

class File;

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since local midnight, with fractions: 0 <= t < 86400.
  virtual double time_of_day() = 0;
  // Seconds on a clock that never steps: it reads the time of day when the
  // clock was made and then counts on as time passes (past 86400 after
  // midnight). Setting the system clock (NTP, a change of time zone) leaves
  // it alone, so durations measured on it (the caller's time, the idle time,
  // pauses) neither stretch nor shrink.
  virtual double steady() = 0;
  // mm-dd-yyyy
  virtual std::string date_text() = 0;
  // hh:mm:ss
  virtual std::string time_text() = 0;
  // Nanoseconds for reseeding the dice: full clock resolution.
  virtual uint64_t seed_nanos() = 0;
  // Waits up to `seconds` (<= 0: just polls) for one of `fds` to become
  // readable. Returns true when one is.
  virtual bool wait(std::span<pollfd> fds, double seconds) = 0;
  // Waits up to `seconds` for the lock on `f` that another open of it holds
  // (File::wait_lock), woken the moment the holder lets go. True when held.
  virtual bool wait_lock(File& f, bool exclusive, double seconds);
};

// The system clock in local time, read through the C library (so faketime
// moves it for whole-process tests).
class SystemClock : public Clock {
 public:
  SystemClock();
  double time_of_day() override;
  double steady() override;
  std::string date_text() override;
  std::string time_text() override;
  uint64_t seed_nanos() override;
  bool wait(std::span<pollfd> fds, double seconds) override;

 private:
  double steady_origin_;  // steady() at the moment the clock was made
  double mono_origin_;    // CLOCK_MONOTONIC then
};

// Tests: a settable date and time that moves only when the code waits.
class FakeClock : public Clock {
 public:
  FakeClock(int year = 2026, int month = 12, int day = 22, double time_of_day = 12 * 3600.0);
  double time_of_day() override { return tod_; }
  double steady() override { return steady_; }
  std::string date_text() override;
  std::string time_text() override;
  uint64_t seed_nanos() override { return static_cast<uint64_t>(tod_ * 1e9) + ++seeds_; }
  bool wait(std::span<pollfd> fds, double seconds) override;
  // Tries the lock every few milliseconds of fake time, each pause one of
  // this clock's waits.
  bool wait_lock(File& f, bool exclusive, double seconds) override;

  // Sets the scene: the date and time the test runs at, with the steady
  // clock reading that time of day.
  void set(int year, int month, int day, double time_of_day);
  void advance(double seconds);  // rolls the date over at midnight
  // The system clock set by `seconds` (back when negative) while no time
  // passes: the date and time of day move, the steady clock does not.
  void step(double seconds);
  int year() const { return year_; }
  int month() const { return month_; }
  int day() const { return day_; }
  double waited() const { return waited_; }  // total seconds waited

 private:
  int year_, month_, day_;
  double tod_;
  double steady_;
  double waited_ = 0;
  uint64_t seeds_ = 0;
};

}  // namespace rb
