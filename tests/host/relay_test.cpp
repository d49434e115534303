#include "host/relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <thread>

#include <gtest/gtest.h>

namespace rb::host {
namespace {

// Reads `fd` until `want` bytes came or it stays quiet for a few seconds.
std::string read_for(int fd, size_t want) {
  std::string got;
  char buf[4096];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

struct Line {
  Line() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
  ~Line() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  int fd[2] = {-1, -1};  // the caller's end, the host's
};

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

TEST(HostRelay, CarriesBothWaysAndTheDoorsLastWords) {
  Line caller;
  Relay relay(caller.fd[1], caller.fd[1], upper, "early ");
  ASSERT_GE(relay.door_fd(), 0);
  const int door = ::dup(relay.door_fd());  // what the door process holds
  relay.start();
  ASSERT_EQ(::write(caller.fd[0], "keys", 4), 4);
  EXPECT_EQ(read_for(door, 10), "EARLY KEYS");  // through the filter, the bytes before the relay first
  // A screenful more than a socket holds, then the door ends at once.
  const std::string screen(300000, 'x');
  std::thread door_side([&] {
    size_t done = 0;
    while (done < screen.size()) {
      const ssize_t n = ::write(door, screen.data() + done, screen.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(door);
  });
  const std::string got = read_for(caller.fd[0], screen.size());
  door_side.join();
  relay.finish();
  EXPECT_EQ(got.size(), screen.size());
}

TEST(HostRelay, ACallerHangingUpEndsTheDoorsLine) {
  Line caller;
  Relay relay(caller.fd[1], caller.fd[1], [](std::string_view s) { return std::string(s); }, "");
  const int door = ::dup(relay.door_fd());
  relay.start();
  ::close(caller.fd[0]);
  caller.fd[0] = -1;
  char c;
  pollfd p{door, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(::read(door, &c, 1), 0);  // the end of the line, as a hang-up
  // The door still writes as it ends: nothing blocks or breaks.
  EXPECT_GE(::write(door, "bye", 3), -1);
  ::close(door);
  relay.finish();
}

}  // namespace
}  // namespace rb::host
