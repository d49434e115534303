// The Windows door as a Windows BBS runs it, under wine: bbs.exe listens on
// loopback and hands each caller's accepted socket to ratlbone.exe through
// DOOR32.SYS; the caller is this test, on a real TCP connection, reading
// what it is sent through a terminal emulator. The doors run in one folder
// and share its player file, multi-node, each node's drop file in its own
// NODE<n> folder.
//   RB_WINDOWS_BUILD  the Windows build (bbs.exe, ratlbone.exe)
// wine is run with the environment's WINEPREFIX (scripts/cross.sh sets one).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/game_view.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/screen_reference.h"
#include "e2e/support/terminal.h"
#include "records/records.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string windows_build() {
  const char* b = std::getenv("RB_WINDOWS_BUILD");
  return b ? b : "";
}

// A Linux path as wine's Z: drive names it.
std::string on_z(const std::string& path) {
  std::string w = "Z:" + path;
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
  getsockname(s, reinterpret_cast<sockaddr*>(&at), &len);
  close(s);
  return ntohs(at.sin_port);
}

// bbs.exe under wine, its output (the doors' local screens among it) in a
// file of the node folder so nothing waits on a full pipe.
class WineBbs {
 public:
  WineBbs(const NodeDir& home, int nodes) : out_(home.file("bbs.out")), port_(free_port()) {
    std::vector<std::string> args = {"wine", windows_build() + "/bbs.exe", std::to_string(port_),
                                     on_z(windows_build() + "/ratlbone.exe"), on_z(home.path())};
    for (int k = 1; k <= nodes; ++k) args.push_back(on_z(home.file("NODE" + std::to_string(k))));
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp("wine", argv.data());
      _exit(127);
    }
  }
  ~WineBbs() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  // Exit status of bbs.exe (the first door's), or -1 on time-out.
  int wait_exit(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  std::string out_;
  int port_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// ratlbone.exe LOCAL under wine in `dir`, its console on two pipes.
struct LocalDoor {
  pid_t pid = -1;
  int from_door = -1, to_door = -1;
  explicit LocalDoor(const std::string& dir) {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) return;
    pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      const std::string door = windows_build() + "/ratlbone.exe";
      execlp("wine", "wine", door.c_str(), "LOCAL", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    from_door = out[0];
    to_door = in[1];
  }
  ~LocalDoor() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  int wait_exit(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
};

// One caller on loopback TCP: telnet's commands taken out (the door, handed
// the socket, offers none of its own), the rest read as code page 437.
class Caller {
 public:
  explicit Caller(int port) : screen_(24, 80, Terminal::Input::Cp437) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<uint16_t>(port));
    // bbs.exe opens its port once wine has started it.
    for (int i = 0; i < 400 && fd_ < 0; ++i) {
      fd_ = socket(AF_INET, SOCK_STREAM, 0);
      if (connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) break;
      close(fd_);
      fd_ = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // The local console on pipes: what the door writes, and its keyboard.
  Caller(int from_door, int to_door, int rows) : screen_(rows, 80, Terminal::Input::Utf8), fd_(from_door), keys_(to_door) {}
  ~Caller() { hang_up(); }
  bool connected() const { return fd_ >= 0; }
  Terminal& screen() { return screen_; }

  ::testing::AssertionResult wait_for(const std::function<bool()>& done, const std::string& what,
                                      double seconds = 20) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() >= end || !pump(100))
        return ::testing::AssertionFailure() << "waiting for " << what << "\n" << screen_.dump();
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult wait_for_text(const std::string& text) {
    return wait_for([&] { return screen_.contains(text); }, "\"" + text + "\"");
  }
  // Until nothing has come for `quiet` seconds: the local console drops keys
  // typed while a screen is still being drawn.
  void settle(double quiet = 0.5) {
    auto still_since = Clock::now();
    const auto end = still_since + std::chrono::seconds(10);
    while (Clock::now() < end && Clock::now() - still_since < std::chrono::duration<double>(quiet)) {
      const size_t before = seen_;
      if (!pump(50)) return;
      if (seen_ != before) still_since = Clock::now();
    }
  }
  void send(const std::string& keys) {
    if (keys_ >= 0) {
      if (write(keys_, keys.data(), keys.size()) < 0) return;
    } else if (fd_ >= 0) {
      ::send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL);
    }
  }
  void hang_up() {
    if (fd_ >= 0) close(fd_);
    if (keys_ >= 0) close(keys_);
    fd_ = keys_ = -1;
  }

 private:
  // One read; false once the line has closed.
  bool pump(int ms) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<size_t>(n));
    seen_ += static_cast<size_t>(n);
    std::string text;
    size_t i = 0;
    while (i < pending_.size()) {
      const unsigned char c = static_cast<unsigned char>(pending_[i]);
      if (c != 255) {
        text += pending_[i++];
        continue;
      }
      if (i + 1 >= pending_.size()) break;
      const unsigned char cmd = static_cast<unsigned char>(pending_[i + 1]);
      if (cmd == 255) {
        text += '\xff';
        i += 2;
      } else if (cmd >= 251 && cmd <= 254) {
        if (i + 2 >= pending_.size()) break;
        i += 3;
      } else {
        i += 2;
      }
    }
    pending_.erase(0, i);
    screen_.feed(text);
    return true;
  }

  Terminal screen_;
  int fd_ = -1;
  int keys_ = -1;  // the keyboard's pipe, when not the socket itself
  std::string pending_;
  size_t seen_ = 0;
};

class WineDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (windows_build().empty()) {
      // CI runs this through scripts/cross.sh, which names the build.
      if (std::getenv("CI")) FAIL() << "RB_WINDOWS_BUILD names no Windows build";
      GTEST_SKIP() << "RB_WINDOWS_BUILD names no Windows build";
    }
    cfg = home.config();
    cfg[1] = "Y";  // multi-node: the nodes share the player file
    cfg[4] = "DOOR32.SYS";
    cfg[5] = "NODE%RBNODE%\\";
    home.write_config(cfg);
    for (int k = 1; k <= 2; ++k) std::filesystem::create_directory(home.file("NODE" + std::to_string(k)));
    lib = std::make_unique<ScreenLibrary>(home.file("RATLBONE.SLB"));
    macros = MacroValues::for_config(cfg);
  }

  // The title's key is asked for, or first, late in the day, whether to
  // play the minutes left before midnight.
  ::testing::AssertionResult at_title(Caller& c) {
    return c.wait_for([&] { return c.screen().contains("Play anyway?") || c.screen().contains("Press Any Key"); },
                      "the title");
  }

  // The title, the opening menu and the board with the money shown.
  ::testing::AssertionResult to_board(Caller& c) {
    // Late in the day a multi-node session is asked first whether to play
    // the minutes left before midnight: yes, and on to the menu.
    const std::string menu = lib->signature(25, macros);
    auto asked = [&] { return c.screen().contains("Play anyway?"); };
    if (auto r = at_title(c); !r) return r;
    if (asked()) {
      c.send("Y");
      if (auto r = c.wait_for([&] { return c.screen().contains(menu); }, "the opening menu"); !r) return r;
    }
    // Keys typed while a screen is still drawing are dropped: the title's
    // key goes again until the menu shows.
    for (int i = 0; i < 10 && !c.screen().contains(menu); ++i) {
      c.send(" ");
      c.wait_for([&] { return c.screen().contains(menu); }, "the opening menu", 1);
    }
    if (auto r = c.wait_for([&] { return c.screen().contains(menu); }, "the opening menu"); !r) return r;
    c.send("1");
    auto money = [&] { return number_at(c.screen(), 8, 62).has_value(); };
    if (auto r = c.wait_for([&] { return money() || c.screen().contains("Ah! New Blood"); }, "the board or the loan");
        !r)
      return r;
    if (!money()) c.send("x");
    return c.wait_for(money, "the money at 8,62");
  }

  // $10 on the first spot and one roll: the dice are drawn and the money
  // settled by them.
  ::testing::AssertionResult play_hand(Caller& c, long& money) {
    money = *number_at(c.screen(), 8, 62);
    c.send("B");
    auto field_open = [&] {
      for (int col = 60; col <= 79; ++col)
        if (c.screen().cell(14, col).bg == 7) return true;
      return false;
    };
    if (auto r = c.wait_for(field_open, "the amount field"); !r) return r;
    c.send("10\r");
    if (auto r = c.wait_for([&] { return c.screen().text_at(3, 1, 3) == "$10"; }, "the stake"); !r) return r;
    // The dice tumble before they land: they are read once the hand is
    // counted, which the board shows (the first time, too) only after the
    // last throw.
    const auto hands = number_at(c.screen(), 16, 60);
    c.send(" ");
    const long before = money;
    auto counted = [&] {
      const auto now = number_at(c.screen(), 16, 60);
      return now && now != hands;
    };
    if (auto r = c.wait_for(counted, "the hand countdown"); !r) return r;
    const auto dice = read_dice(c.screen());
    if (!dice) return ::testing::AssertionFailure() << "no dice after the hand";
    const long want = before + settle({{1, 10}}, *dice).delta();
    if (auto r = c.wait_for([&] { return number_at(c.screen(), 8, 62) == want; }, "the settled money"); !r) return r;
    money = want;
    return ::testing::AssertionSuccess();
  }

  const rb::PlayerRecord* player(const std::vector<rb::PlayerRecord>& all, const std::string& name) {
    for (const auto& p : all)
      if (p.player_name == rb::fixed_text(name, 30)) return &p;
    return nullptr;
  }

  NodeDir home;
  ConfigLines cfg;
  std::unique_ptr<ScreenLibrary> lib;
  MacroValues macros;
};

TEST_F(WineDoor, ACallerPlaysAHandAndHangsUp) {
  WineBbs bbs(home, 1);
  Caller c(bbs.port());
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(to_board(c));
  long money = 0;
  ASSERT_TRUE(play_hand(c, money));
  c.hang_up();
  EXPECT_EQ(bbs.wait_exit(30), 0) << home.read_file("bbs.out");

  const auto players = home.players();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].player_name, rb::fixed_text("NODE1 CALLER", 30));
  EXPECT_EQ(rb::fixed_to_dollars(players[0].month_score), money);
  const auto log = home.log_lines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().substr(10), " Carrier Dropped") << home.read_file("RATLBONE.LOG");
  EXPECT_FALSE(home.exists("RATLBONE.ERR")) << home.error_log();
}

TEST_F(WineDoor, TwoDoorsAtOnceShareThePlayerFile) {
  WineBbs bbs(home, 2);
  Caller one(bbs.port());
  ASSERT_TRUE(one.connected());
  ASSERT_TRUE(at_title(one));
  Caller two(bbs.port());
  ASSERT_TRUE(two.connected());
  ASSERT_TRUE(to_board(one));
  ASSERT_TRUE(to_board(two));
  long money_one = 0, money_two = 0;
  ASSERT_TRUE(play_hand(one, money_one));
  ASSERT_TRUE(play_hand(two, money_two));
  two.hang_up();
  one.hang_up();
  EXPECT_EQ(bbs.wait_exit(30), 0) << home.read_file("bbs.out");

  const auto players = home.players();
  ASSERT_EQ(players.size(), 2u);
  const rb::PlayerRecord* p1 = player(players, "NODE1 CALLER");
  const rb::PlayerRecord* p2 = player(players, "NODE2 CALLER");
  ASSERT_TRUE(p1 && p2);
  EXPECT_EQ(rb::fixed_to_dollars(p1->month_score), money_one);
  EXPECT_EQ(rb::fixed_to_dollars(p2->month_score), money_two);
  int dropped = 0;
  for (const auto& line : home.log_lines())
    if (line.size() > 10 && line.substr(10) == " Carrier Dropped") ++dropped;
  EXPECT_EQ(dropped, 2) << home.read_file("RATLBONE.LOG");
  EXPECT_FALSE(home.exists("RATLBONE.ERR")) << home.error_log();
}

// The sysop's own game at the console, the keys on a pipe: they are read as
// they come, and the game is left through its menu.
TEST_F(WineDoor, TheLocalGameTakesKeysOnAPipe) {
  LocalDoor door(home.path());
  ASSERT_GT(door.pid, 0);
  Caller sysop(door.from_door, door.to_door, 25);
  ASSERT_TRUE(to_board(sysop));
  long money = 0;
  ASSERT_TRUE(play_hand(sysop, money));
  sysop.settle();
  sysop.send("D");
  ASSERT_TRUE(sysop.wait_for([&] { return number_at(sysop.screen(), 13, 23).has_value(); }, "the end-of-hands menu"));
  sysop.settle();
  sysop.send("Q");
  ASSERT_TRUE(sysop.wait_for([&] { return sysop.screen().contains(lib->signature(41, macros)); }, "the question"));
  sysop.settle();
  sysop.send("N");
  EXPECT_EQ(door.wait_exit(30), 0);
  const auto log = home.log_lines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().substr(10), " Normal Exit") << home.read_file("RATLBONE.LOG");
  ASSERT_EQ(home.players().size(), 1u);
  EXPECT_EQ(rb::fixed_to_dollars(home.players()[0].month_score), money);
}

}  // namespace
}  // namespace e2e
