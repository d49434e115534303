#include "host/relay.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/signals.h"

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
  std::thread carrying([&] { relay.carry(-1); });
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
  carrying.join();
  EXPECT_EQ(got.size(), screen.size());
}

TEST(HostRelay, ACallerHangingUpEndsTheDoorsLine) {
  Line caller;
  Relay relay(caller.fd[1], caller.fd[1], [](std::string_view s) { return std::string(s); }, "");
  const int door = ::dup(relay.door_fd());
  std::thread carrying([&] { relay.carry(-1); });
  ::close(caller.fd[0]);
  caller.fd[0] = -1;
  char c;
  pollfd p{door, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(::read(door, &c, 1), 0);  // the end of the line, as a hang-up
  // The door still writes as it ends, more than a socket holds: the relay
  // takes it all (and drops it), so the door never blocks on a caller gone.
  const timeval limit{10, 0};
  ASSERT_EQ(::setsockopt(door, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit), 0);
  const std::string last(300000, 'x');
  size_t sent = 0;
  while (sent < last.size()) {
    const ssize_t n = ::send(door, last.data() + sent, last.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  EXPECT_EQ(sent, last.size()) << "the door's writes blocked or failed: " << std::strerror(errno);
  ::close(door);
  carrying.join();
}

TEST(HostRelay, KeysAreWhatTheCallerTypedNotWhatTheirTerminalAnswers) {
  struct Case {
    bool telnet;
    std::string bytes;
    bool key;
  } cases[] = {
      {true, "\xff\xfd\x01\xff\xfb\x03", false},                 // DO ECHO, WILL SGA
      {true, "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", false},  // the window size
      {true, "\xff\xfa\x18\x00xterm\xff\xf0", false},          // letters inside a subnegotiation
      {true, "\xff\xf1\x00", false},                              // NOP, a NUL
      {false, "\x1b[24;80R\x1b[24;81R", false},                    // cursor position reports
      {true, "\xff\xfb\x03\x1b[1;1R x", true},                   // a key after them
      {true, "\r\x00", true},
      {true, "\xff\xff", true},                                   // a 255 typed
      {false, "\xff", true},                                       // a plain line has no commands
      {false, "\x1b\x1b", true},                                  // the Escape key
  };
  for (const Case& c : cases) {
    KeyWatch w(c.telnet);
    // However the reads split the bytes.
    for (char b : c.bytes) w.feed(std::string_view(&b, 1));
    EXPECT_EQ(w.seen(), c.key) << testing::PrintToString(c.bytes);
    EXPECT_EQ(KeyWatch(c.telnet).feed(c.bytes), c.key) << testing::PrintToString(c.bytes);
  }
}

TEST(HostRelay, ACallerWhoTypesNoKeyInTimeIsLetGoAndOneWhoDoesIsNot) {
  for (const bool types : {false, true}) {
    SCOPED_TRACE(types ? "a key" : "no key");
    Line caller;
    Relay relay(caller.fd[1], caller.fd[1], [](std::string_view s) { return std::string(s); }, "");
    const int door = ::dup(relay.door_fd());
    relay.want_key_within(types ? 60000 : 200, true);
    std::thread carrying([&] { relay.carry(-1); });
    ASSERT_EQ(::write(caller.fd[0], "\xff\xfb\x01", 3), 3);  // the client's telnet answers only
    if (types) ASSERT_EQ(::write(caller.fd[0], " ", 1), 1);
    // The time counts from the door's first screen: a door slow to start
    // (here, one that has not drawn yet) costs nothing.
    ASSERT_EQ(read_for(door, types ? 4 : 3), types ? "\xff\xfb\x01 " : "\xff\xfb\x01");
    if (!types) {
      pollfd quiet{door, POLLIN, 0};
      EXPECT_EQ(::poll(&quiet, 1, 500), 0) << "let go before the door drew anything";
      ASSERT_EQ(::write(door, "Press Any Key", 13), 13);
    }
    // Then the end of the door's line, only when no key came.
    pollfd p{door, POLLIN, 0};
    if (types) {
      EXPECT_EQ(::poll(&p, 1, 300), 0) << "the line of a caller who typed ended";
      EXPECT_FALSE(relay.no_key());
    } else {
      char c;
      EXPECT_EQ(::read(door, &c, 1), 0);
      EXPECT_TRUE(relay.no_key());
    }
    ::close(door);
    carrying.join();
  }
}

TEST(HostRelay, TheCallEndsWithTheDoorEvenWhenSomethingItStartedHoldsTheLine) {
  Line caller;
  Relay relay(caller.fd[1], caller.fd[1], [](std::string_view s) { return std::string(s); }, "");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t door = ::fork();
  if (door == 0) {
    // A program of the door's keeps its line open and outlives it.
    const pid_t holder = ::fork();
    if (holder == 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      ::pause();
      ::_exit(0);
    }
    (void)!::write(relay.door_fd(), "bye", 3);
    (void)!::write(ready[1], &holder, sizeof holder);
    ::_exit(7);
  }
  ::close(ready[1]);
  pid_t holder = -1;
  ASSERT_EQ(::read(ready[0], &holder, sizeof holder), static_cast<ssize_t>(sizeof holder));
  ::close(ready[0]);
  EXPECT_EQ(relay.carry(door), 7);  // returns although the line is still open
  EXPECT_EQ(read_for(caller.fd[0], 3), "bye");
  ::kill(holder, SIGKILL);
}

// The hang-up tests run the host in a process of its own, so the test's
// own signal handling stays as it was.
volatile sig_atomic_t hangups = 0;

// `host` run in a process of its own with the host's signal handling; its
// exit status, or -1 when a signal ended it (the alarm of a relay that never
// heard of a hang-up).
int as_host(const std::function<int()>& host) {
  const pid_t pid = ::fork();
  if (pid < 0) return -2;
  if (pid == 0) {
    ::alarm(20);
    install_signal_handlers();
    ::_exit(host());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A door that waits for its first hang-up, then lets go of its dead line and
// saves for half a second (where a second hang-up would land), and ends with
// the number of hang-ups it got. Returns once the door is listening.
pid_t counting_door(Relay& relay) {
  int ready[2];
  if (::pipe(ready) != 0) ::_exit(100);
  const pid_t door = ::fork();
  if (door == 0) {
    ::alarm(20);  // nor does the door outlive the test
    struct sigaction count {};
    count.sa_handler = [](int) { hangups = hangups + 1; };
    ::sigaction(SIGHUP, &count, nullptr);
    (void)!::write(ready[1], "r", 1);
    while (hangups == 0) ::pause();
    ::close(relay.door_fd());
    for (int i = 0; i < 50; ++i) ::usleep(10000);
    ::_exit(hangups);
  }
  char r;
  if (::read(ready[0], &r, 1) != 1) ::_exit(101);
  return door;
}

Relay echo_relay(Line& caller) {
  return Relay(caller.fd[1], caller.fd[1], [](std::string_view s) { return std::string(s); }, "");
}

// A hang-up to the host reaches the door once: a second one could cut into
// the save the first one started.
TEST(HostRelay, AHangUpToTheHostReachesTheDoorOnce) {
  const int got = as_host([] {
    Line caller;
    Relay relay = echo_relay(caller);
    const pid_t door = counting_door(relay);
    // Hung up again and again until the call is over: the door still hears
    // of it once, whenever the relay is at its wait.
    const pthread_t carrier = ::pthread_self();
    std::atomic<bool> over{false};
    std::thread hang_up([&] {
      while (!over) {
        ::pthread_kill(carrier, SIGTERM);
        ::usleep(20000);
      }
    });
    const int status = relay.carry(door);
    over = true;
    hang_up.join();
    return status;
  });
  EXPECT_EQ(got, 1) << "hang-ups the door got";
}

// A hang-up that came before the relay began to wait (no byte to come from
// either side) still reaches the door.
TEST(HostRelay, AHangUpJustBeforeTheWaitIsPassedOn) {
  const int got = as_host([] {
    Line caller;
    Relay relay = echo_relay(caller);
    const pid_t door = counting_door(relay);
    ::raise(SIGTERM);
    return relay.carry(door);
  });
  ASSERT_NE(got, -1) << "the relay waited on after the hang-up";
  EXPECT_EQ(got, 1) << "hang-ups the door got";
}

}  // namespace
}  // namespace rb::host
