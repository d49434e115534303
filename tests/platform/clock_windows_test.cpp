// The Windows system clock, run under wine: its texts, and waits that a
// socket's arrivals and its closing end at once, however long the pause.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <regex>

#include "platform/clock.h"

namespace rb {
namespace {

// A connected pair of loopback TCP sockets, as a BBS hands a door its caller.
struct SocketPair {
  SOCKET a = INVALID_SOCKET, b = INVALID_SOCKET;
  SocketPair() {
    WSADATA w;
    WSAStartup(MAKEWORD(2, 2), &w);
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof at;
    bind(l, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(l, 1);
    getsockname(l, reinterpret_cast<sockaddr*>(&at), &len);
    a = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(a, reinterpret_cast<sockaddr*>(&at), sizeof at);
    b = accept(l, nullptr, nullptr);
    closesocket(l);
  }
  ~SocketPair() {
    if (a != INVALID_SOCKET) closesocket(a);
    if (b != INVALID_SOCKET) closesocket(b);
    WSACleanup();
  }
};

TEST(WindowsClock, TextsAndASocketsArrivalsAndClosingEndTheWait) {
  SystemClock clock;
  EXPECT_TRUE(std::regex_match(clock.date_text(), std::regex(R"(\d\d-\d\d-\d{4})")));
  EXPECT_TRUE(std::regex_match(clock.time_text(), std::regex(R"(\d\d:\d\d:\d\d)")));
  const double t = clock.time_of_day();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 86400);
  EXPECT_NE(clock.seed_nanos(), clock.seed_nanos());

  SocketPair s;
  ASSERT_NE(s.b, INVALID_SOCKET);
  pollfd fds[1] = {{static_cast<int>(s.b), POLLIN, 0}};
  EXPECT_FALSE(clock.wait(fds, 0.05));
  EXPECT_EQ(fds[0].revents, 0);
  ASSERT_EQ(send(s.a, "k", 1, 0), 1);
  EXPECT_TRUE(clock.wait(fds, 1e12));
  EXPECT_TRUE(fds[0].revents & POLLIN);
  char c = 0;
  ASSERT_EQ(recv(s.b, &c, 1, 0), 1);
  EXPECT_EQ(c, 'k');
  closesocket(s.a);
  s.a = INVALID_SOCKET;
  EXPECT_TRUE(clock.wait(fds, 1e12)) << "a hang-up ends the wait";
  EXPECT_EQ(recv(s.b, &c, 1, 0), 0);
}

}  // namespace
}  // namespace rb
