// The Windows system clock, run under wine: its texts, and waits that a
// socket's arrivals and its closing end at once, however long the pause.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <regex>

#include "platform/clock.h"
#include "platform/loopback_windows.h"

namespace rb {
namespace {

using test::LoopbackPair;

TEST(WindowsClock, TextsAndASocketsArrivalsAndClosingEndTheWait) {
  SystemClock clock;
  EXPECT_TRUE(std::regex_match(clock.date_text(), std::regex(R"(\d\d-\d\d-\d{4})")));
  EXPECT_TRUE(std::regex_match(clock.time_text(), std::regex(R"(\d\d:\d\d:\d\d)")));
  const double t = clock.time_of_day();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 86400);
  EXPECT_NE(clock.seed_nanos(), clock.seed_nanos());

  LoopbackPair s;
  ASSERT_NE(s.door, INVALID_SOCKET);
  pollfd fds[1] = {{static_cast<int>(s.door), POLLIN, 0}};
  EXPECT_FALSE(clock.wait(fds, 0.05));
  EXPECT_EQ(fds[0].revents, 0);
  ASSERT_EQ(send(s.caller, "k", 1, 0), 1);
  EXPECT_TRUE(clock.wait(fds, 1e12));
  EXPECT_TRUE(fds[0].revents & POLLIN);
  char c = 0;
  ASSERT_EQ(recv(s.door, &c, 1, 0), 1);
  EXPECT_EQ(c, 'k');
  closesocket(s.caller);
  s.caller = INVALID_SOCKET;
  EXPECT_TRUE(clock.wait(fds, 1e12)) << "a hang-up ends the wait";
  EXPECT_EQ(recv(s.door, &c, 1, 0), 0);
}

}  // namespace
}  // namespace rb
