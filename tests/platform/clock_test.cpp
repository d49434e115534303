/*
 * Checks the clock the door runs on, in a fake form driven by numbers and in the system's own
 * form. The fake starts from a date and a count of seconds since midnight, and waiting or
 * advancing moves its date, time and steady reading together. A step moves the date and time
 * alone, like a system clock being set. The system clock is checked by the shape and range of its
 * readings and by a pipe that ends a wait.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

namespace rb {
namespace {

TEST(ClockFake, WaitingMovesTheDateAcrossMidnightMonthsAndYears) {
  // Times of day are seconds since midnight. 86000 + 500 is 86500, which is 100 seconds into the
  // next day, or 00:01:40. In the last row 86399 + 172801 is exactly three days, so December 31
  // becomes January 3 at midnight. 1900 is no leap year but 2000 is, as only centuries divisible
  // by 400 are.
  struct Case {
    int y, m, d;
    double tod, wait;
    const char* date;
    const char* time;
  } cases[] = {
      {2026, 12, 22, 43200, 5, "12-22-2026", "12:00:05"},
      {2026, 1, 31, 86399.5, 1, "02-01-2026", "00:00:00"},
      {2024, 2, 28, 86000, 500, "02-29-2024", "00:01:40"},  // leap year
      {2026, 2, 28, 86000, 500, "03-01-2026", "00:01:40"},
      {2000, 2, 28, 86000, 500, "02-29-2000", "00:01:40"},
      {1900, 2, 28, 86000, 500, "03-01-1900", "00:01:40"},
      {2026, 12, 31, 86399, 2 * 86400.0 + 1, "01-03-2027", "00:00:00"},
  };
  for (const auto& c : cases) {
    FakeClock clock(c.y, c.m, c.d, c.tod);
    EXPECT_FALSE(clock.wait({}, c.wait));
    EXPECT_EQ(clock.date_text(), c.date) << c.date;
    EXPECT_EQ(clock.time_text(), c.time) << c.date;
    EXPECT_DOUBLE_EQ(clock.waited(), c.wait);
  }
  // A poll without a pause still moves time, so polling loops end.
  FakeClock clock;
  double before = clock.time_of_day();
  clock.wait({}, 0);
  EXPECT_GT(clock.time_of_day(), before);
}

TEST(ClockFake, AStepMovesTheDateAndTimeButNotTheSteadyClock) {
  FakeClock clock(2026, 3, 1, 1800);  // 00:30 on the first of March
  clock.advance(60);
  EXPECT_DOUBLE_EQ(clock.steady(), 1860);
  // 00:31 is 1860 seconds; less 3600 that is -1740, which wraps to 84660 on the day before, or
  // 23:31:00.
  clock.step(-3600);  // back across midnight into February
  EXPECT_EQ(clock.date_text(), "02-28-2026");
  EXPECT_EQ(clock.time_text(), "23:31:00");
  EXPECT_DOUBLE_EQ(clock.steady(), 1860);
  clock.step(7200);
  EXPECT_EQ(clock.date_text(), "03-01-2026");
  EXPECT_EQ(clock.time_text(), "01:31:00");
  EXPECT_DOUBLE_EQ(clock.steady(), 1860);
  clock.wait({}, 5);
  EXPECT_DOUBLE_EQ(clock.steady(), 1865);
}

TEST(ClockSystem, TextsAndReadableDescriptorsEndTheWait) {
  SystemClock clock;
  EXPECT_TRUE(std::regex_match(clock.date_text(), std::regex(R"(\d\d-\d\d-\d{4})")));
  EXPECT_TRUE(std::regex_match(clock.time_text(), std::regex(R"(\d\d:\d\d:\d\d)")));
  double t = clock.time_of_day();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 86400);
  // Two calls in a row must differ, or sessions started close together could share a seed.
  EXPECT_NE(clock.seed_nanos(), clock.seed_nanos());
  // The steady clock only counts on.
  const double steady = clock.steady();
  clock.wait({}, 0.01);
  EXPECT_GE(clock.steady(), steady + 0.01);

  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  // The pipe is still empty, so the first poll finds nothing; the byte written next makes the read
  // end ready.
  pollfd fds[1] = {{p[0], POLLIN, 0}};
  EXPECT_FALSE(clock.wait(fds, 0));
  ASSERT_EQ(::write(p[1], "k", 1), 1);
  EXPECT_TRUE(clock.wait(fds, 1e12));  // returns at once, however long the pause
  ::close(p[0]);
  ::close(p[1]);
}

}  // namespace
}  // namespace rb
