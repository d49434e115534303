/*
 * Checks over a local socket pair that sending to a caller who does not read gives up at the
 * deadline, marks the line as stalled and gone, and leaves the descriptor blocking.
 */
#include "host/caller_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace rb::host {
namespace {

TEST(HostCallerLine, ACallerWhoNeverReadsIsGoneAtTheDeadlineAndTheLineStaysBlocking) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const int small = 4096;
  ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  CallerLine line(sv[0], sv[0]);
  line.set_deadline(CallerLine::Clock::now() + std::chrono::milliseconds(200));
  EXPECT_TRUE(line.send("hello")) << "room on the line";
  // A mebibyte cannot fit in the small send buffer while the other end reads nothing, so the send
  // can only end at the deadline.
  EXPECT_FALSE(line.send(std::string(1 << 20, 'x'))) << "the caller reads nothing";
  EXPECT_TRUE(line.stalled());
  EXPECT_TRUE(line.gone());
  EXPECT_FALSE(::fcntl(sv[0], F_GETFL) & O_NONBLOCK) << "the door gets the line as it was";
  // One who reads is no caller gone.
  CallerLine other(sv[1], sv[1]);
  other.set_deadline(CallerLine::Clock::now() + std::chrono::milliseconds(200));
  EXPECT_TRUE(other.send("ok"));
  EXPECT_FALSE(other.stalled());
  ::close(sv[0]);
  ::close(sv[1]);
}

}  // namespace
}  // namespace rb::host
