// ratlbone-host against an attacker, whole processes behind an inetd-style
// listener on loopback: a hundred connections guessing at once, strangers
// trying to lock a player out, fronts that every caller shares, addresses
// in their other spellings, and the log fail2ban reads.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/host_support.h"
#include "e2e/support/door.h"
#include "e2e/support/tools.h"

#ifdef RB_HOST_BINARY  // built with ratlbone-host (libsodium present)

namespace e2e {
namespace {

::testing::AssertionResult prompt(HostCaller& c, std::string_view text, int n = 1, double timeout = 30) {
  return wait_for_prompt(c, text, n, timeout);
}

// A raw caller at the password prompt for `name`.
::testing::AssertionResult at_password(HostCaller& c, const std::string& name) {
  if (auto r = prompt(c, "Name: "); !r) return r;
  if (auto r = c.send(name + "\r"); !r) return r;
  return prompt(c, "Password: ");
}

::testing::AssertionResult sign_up(HostCaller& c, const std::string& name, const std::string& pw) {
  if (auto r = at_password(c, name); !r) return r;
  if (auto r = c.send(pw + "\r"); !r) return r;
  if (auto r = prompt(c, "Password again: "); !r) return r;
  return c.send(pw + "\r");
}

// Calls from `from` typing wrong passwords for `name`, until `n` are typed.
::testing::AssertionResult guess(int port, const std::string& from, const std::string& name, int n) {
  while (n > 0) {
    HostCaller c(port, false, from);
    if (auto r = at_password(c, name); !r) return r;
    for (int i = 1; i <= 3 && n > 0; ++i, --n) {
      if (i > 1)
        if (auto r = prompt(c, "Password: ", i); !r) return r;
      if (auto r = c.send("not the password\r"); !r) return r;
    }
    if (auto r = c.wait_closed(30); !r) return r;
  }
  return ::testing::AssertionSuccess();
}

// A caller who signs in and reaches the door's menu.
::testing::AssertionResult plays(int port, const DoorFolder& f, const std::string& from, const std::string& name,
                                 const std::string& pw, const std::string& to = "127.0.0.1") {
  HostCaller c(port, false, from, to);
  if (auto r = at_password(c, name); !r) return r << "\n" << c.dump();
  if (auto r = c.send(pw + "\r"); !r) return r;
  return to_menu(c, f);
}

TEST(HostAttacker, AHundredConnectionsAtOnceGetTheLimitComparedAndThePlayerStillGetsInFromHome) {
  DoorFolder f(true);
  InetdServer server({"--via", "raw", "--nodes", "2", "--login-timeout", "120", f.path()});
  {
    HostCaller c(server.port(), false, "127.0.0.1");
    ASSERT_TRUE(sign_up(c, "Alice Able", "alice-password"));
    ASSERT_TRUE(to_menu(c, f));
  }
  ASSERT_TRUE(server.wait_for_log("signed in as \"Alice Able\" (new), door exit", 30));
  // A hundred connections from a hundred addresses wait at the password
  // prompt, one of them with the right password, and all type at once.
  std::vector<std::unique_ptr<HostCaller>> crowd;
  for (int i = 0; i < 100; ++i) {
    crowd.push_back(std::make_unique<HostCaller>(server.port(), false, "127.0.3." + std::to_string(i + 1)));
    ASSERT_TRUE(at_password(*crowd.back(), "Alice Able")) << i;
  }
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(crowd[i]->send(i == 50 ? "alice-password\r" : "wrong-password\r"));
  int compared = 0, locked = 0;
  for (auto& c : crowd) {
    ASSERT_TRUE(c->wait_for([&] {
      // The door's first screen is the only one with escapes in it.
      return c->screen().contains("Wrong password") || c->screen().contains("Too many wrong") ||
             c->raw().find("\x1b[") != std::string::npos || c->closed();
    }, 120, "an answer"));
    if (c->screen().contains("Too many wrong passwords for this name")) ++locked;
    else ++compared;
  }
  EXPECT_LE(compared, 5) << server.log();
  EXPECT_EQ(compared + locked, 100);
  EXPECT_LE(count(server.log(), "wrong password for \"Alice Able\""), 5) << server.log();
  crowd.clear();
  // Strangers have locked the name for strangers: not for her at home.
  EXPECT_TRUE(plays(server.port(), f, "127.0.0.1", "alice able", "alice-password"));
  HostCaller stranger(server.port(), false, "127.0.0.66");
  ASSERT_TRUE(at_password(stranger, "Alice Able"));
  ASSERT_TRUE(stranger.send("alice-password\r"));
  ASSERT_TRUE(stranger.wait_closed(30));
  EXPECT_TRUE(stranger.screen().contains("Too many wrong passwords for this name. Please try again later."));
}

TEST(HostAttacker, BehindAFrontOnlyTheNamesCountAndEveryRefusalIsALineFail2banReads) {
  // Nodes enough that a call whose door is still closing holds none the
  // next call needs.
  DoorFolder f(true);
  // websockify's address is a front: its callers' wrong passwords lock no
  // address, while 127.0.0.9 is an ordinary caller's.
  InetdServer server({"--via", "raw", "--nodes", "4", "--front", "127.0.0.1,::1", "--address-tries", "3", "--name-tries", "4",
                      f.path()});
  for (const char* name : {"Throwaway One", "Throwaway Two", "Throwaway Three"}) {
    HostCaller c(server.port(), false, "127.0.0.1");
    ASSERT_TRUE(sign_up(c, name, "password-t"));
    ASSERT_TRUE(to_menu(c, f));
  }
  ASSERT_TRUE(server.wait_for_log("door exit", 30, 3));
  ASSERT_TRUE(guess(server.port(), "127.0.0.1", "Throwaway One", 3));
  ASSERT_TRUE(guess(server.port(), "127.0.0.1", "Throwaway Two", 3));
  EXPECT_TRUE(plays(server.port(), f, "127.0.0.1", "Throwaway Two", "password-t")) << "no lock on the front";
  ASSERT_TRUE(guess(server.port(), "127.0.0.1", "Throwaway One", 1));
  {
    HostCaller c(server.port(), false, "127.0.0.1");
    ASSERT_TRUE(at_password(c, "Throwaway One"));
    ASSERT_TRUE(c.send("password-t\r"));
    ASSERT_TRUE(c.wait_closed(30));
    EXPECT_TRUE(c.screen().contains("Too many wrong passwords for this name.")) << "the name's limit holds";
  }
  // An address that is no front locks after its own three.
  ASSERT_TRUE(guess(server.port(), "127.0.0.9", "Throwaway Three", 3));
  {
    HostCaller c(server.port(), false, "127.0.0.9");
    ASSERT_TRUE(c.wait_closed(30));
    EXPECT_TRUE(c.screen().contains("Too many wrong passwords from your address."));
    EXPECT_FALSE(c.screen().contains("Name:"));
  }
  ASSERT_TRUE(server.wait_for_log("call from 127.0.0.9:", 10, 2));
  ASSERT_TRUE(server.wait_for_log("refused (address locked)"));

  // fail2ban's filter finds every refusal, with the caller's address.
  const std::string dir = f.node.file("f2b");
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file("/etc/fail2ban/filter.d/common.conf", dir + "/common.conf");
  std::filesystem::copy_file(std::string(RB_SOURCE_DIR) + "/contrib/fail2ban/ratlbone.conf", dir + "/ratlbone.conf");
  std::ofstream(dir + "/host.log") << server.log();
  const std::string ips = run_output("fail2ban-regex -o ip " + dir + "/host.log " + dir + "/ratlbone.conf 2>&1");
  const std::string log = server.log();
  const int refusals = count(log, ": wrong password for ") + count(log, "refused (name locked)") +
                       count(log, "refused (address locked)");
  EXPECT_EQ(count(ips, "127.0.0.1\n") + count(ips, "127.0.0.9\n"), refusals) << ips << log;
  EXPECT_EQ(count(ips, "127.0.0.9\n"), 4) << "three wrong ones and the locked call\n" << ips;
  EXPECT_EQ(count(log, "signed in as \"Throwaway Two\", door exit"), 1);
}

TEST(HostAttacker, AnAddressIsOneWhateverItsSpellingAndALockEndsOnTheClock) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  DoorFolder f(true);
  // The hosts' wall clock is the file's: the test moves it on instead of
  // waiting out the lock.
  const std::string stamp = f.node.file("clock.txt");
  std::ofstream(stamp) << "+0\n";
  InetdServer server({"--via", "raw", "--nodes", "4", "--address-tries", "2", "--lock-time", "600", f.path()}, "[::]",
                     {"LD_PRELOAD=" + faketime_library(), "FAKETIME_TIMESTAMP_FILE=" + stamp, "FAKETIME_NO_CACHE=1",
                      "FAKETIME_DONT_FAKE_MONOTONIC=1"});
  {
    HostCaller c(server.port(), false, "", "::1");
    ASSERT_TRUE(sign_up(c, "Gus", "password-g"));
    ASSERT_TRUE(to_menu(c, f));
  }
  // Each of Gus's calls holds his name until its door has ended: the next
  // one waits for that.
  ASSERT_TRUE(server.wait_for_log("signed in as \"Gus\" (new), door exit", 30));
  // On a dual-stack socket 127.0.0.1 arrives as ::ffff:127.0.0.1.
  ASSERT_TRUE(guess(server.port(), "127.0.0.1", "Gus", 2));
  ASSERT_TRUE(server.wait_for_log("raw call from 127.0.0.1:", 10, 2));
  {
    HostCaller c(server.port(), false, "127.0.0.1");
    ASSERT_TRUE(c.wait_closed(30));
    EXPECT_TRUE(c.screen().contains("Too many wrong passwords from your address."));
  }
  // ::1 is another network than 127.0.0.1, and signs in.
  EXPECT_TRUE(plays(server.port(), f, "", "Gus", "password-g", "::1"));
  ASSERT_TRUE(server.wait_for_log("signed in as \"Gus\", door exit", 30));
  std::ofstream(stamp) << "+601\n";
  EXPECT_TRUE(plays(server.port(), f, "127.0.0.1", "Gus", "password-g")) << "the lock is over";
}

TEST(HostAttacker, WrongRloginKeysNeverShutOutTheRealBoardsBehindTheirAddress) {
  using namespace std::string_literals;
  DoorFolder f(true);
  const std::string key = "5b1e0c7d9a3f42e68c0d1b7a2e9f4c53";
  const std::string boards = f.node.file("RATLBONE.BRD");
  const std::string lake = "0d7c2b9e4a1f53c86e2b0a9d7c4f1e38";
  std::ofstream(boards) << "DSB " << key << " 127.0.0.1 Dusty Saloon BBS\n"
                        << "LAKE " << lake << " 127.0.0.5 Lakeside\n";
  ::chmod(boards.c_str(), 0600);
  auto handshake = [](const std::string& k) { return "\0"s + k + "\0Ann Example\0ansi/38400\0"s; };
  // Boards come through the SSH tunnel's end, 127.0.0.1: a front.
  InetdServer server({"--via", "rlogin", "--nodes", "4", "--front", "127.0.0.1", f.path()});
  for (int i = 0; i < 21; ++i) {
    HostCaller c(server.port(), false, "127.0.0.1");
    ASSERT_TRUE(c.send(handshake("guess-" + std::to_string(i))));
    ASSERT_TRUE(c.wait_closed(15));
    EXPECT_TRUE(c.screen().contains("This board may not call here.")) << i;
  }
  ASSERT_TRUE(server.wait_for_log("refused (no board has that key from 127.0.0.1", 15, 21));
  HostCaller board(server.port(), false, "127.0.0.1");
  ASSERT_TRUE(board.send(handshake(key)));
  ASSERT_TRUE(to_menu(board, f)) << server.log();
  EXPECT_EQ(count(server.log(), "locked 127.0.0.1"), 0) << server.log();

  // A board's own key sent from an address that is not the board's counts
  // against the board, not the address: the board that does call from
  // there still gets in.
  for (int i = 0; i < 21; ++i) {
    HostCaller c(server.port(), false, "127.0.0.5");
    ASSERT_TRUE(c.send(handshake(key)));
    ASSERT_TRUE(c.wait_closed(15));
    EXPECT_TRUE(c.screen().contains("This board may not call here.")) << i;
  }
  ASSERT_TRUE(server.wait_for_log("refused (no board has that key from 127.0.0.5", 15, 21));
  HostCaller other(server.port(), false, "127.0.0.5");
  ASSERT_TRUE(other.send(handshake(lake)));
  ASSERT_TRUE(to_menu(other, f)) << server.log();
  EXPECT_EQ(count(server.log(), "locked 127.0.0.5"), 0) << server.log();
  EXPECT_EQ(count(server.log(), "; locked board DSB"), 1) << server.log();
}

}  // namespace
}  // namespace e2e

#endif  // RB_HOST_BINARY
