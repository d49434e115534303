// A caller on a serial line. socat joins two ptys as a null-modem pair; the
// door opens one end itself (configuration line 1 names the device, no
// FOSSIL word, as a BBS on a real port runs it) and the real picocom, on a pty
// of its own, is the caller's terminal on the other end. The caller plays and
// leaves; a line that goes down mid-game ends the session as a lost call.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/emulator.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/servers.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"

namespace e2e {
namespace {

constexpr const char* kSocat = "/usr/bin/socat";
constexpr const char* kPicocom = "/usr/bin/picocom";

class SerialLine : public ::testing::Test {
 protected:
  void SetUp() override {
    RB_NEEDS_TOOL(::access(kSocat, X_OK) == 0, kSocat);
    RB_NEEDS_TOOL(::access(kPicocom, X_OK) == 0, kPicocom);
    cfg = node.config(node.write_door_sys(CallerInfo{}));
    cfg[0] = node.file("ttyDOOR");
    node.write_config(cfg);
    socat_ = spawn_in_group({kSocat, "pty,raw,echo=0,link=" + node.file("ttyDOOR"),
                             "pty,raw,echo=0,link=" + node.file("ttyCALLER")},
                            node.file("socat.log"), false);
    for (int i = 0; i < 200 && !(node.exists("ttyDOOR") && node.exists("ttyCALLER")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(node.exists("ttyCALLER")) << read_whole(node.file("socat.log"));
  }

  void TearDown() override {
    if (door_ > 0) stop_group(door_);
    if (socat_ > 0) stop_group(socat_);
  }

  // picocom on the caller's end, then the door on its own: a caller's
  // terminal is on the line before the BBS starts the door.
  std::unique_ptr<Door> call() {
    DoorOptions o;
    o.binary = kPicocom;
    o.args = {"-b", "38400", node.file("ttyCALLER")};
    o.link = CallerLink::Pty;
    o.caller_rows = 24;
    o.screen_input = Terminal::Input::Cp437;
    auto d = std::make_unique<Door>(o);
    EXPECT_TRUE(d->wait_for_text("Terminal ready", 10));
    door_ = spawn_in_group({"/bin/sh", "-c", "cd '" + node.path() + "' && exec " + target_command_line(RB_BINARY) + " DOOR.SYS"},
                           node.file("door.log"), false);
    return d;
  }

  // The door's exit status, or -1 when it is still running after 15 s.
  int door_status() {
    for (int i = 0; i < 300; ++i) {
      int st = 0;
      if (::waitpid(door_, &st, WNOHANG) == door_) {
        door_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  NodeDir node;
  ConfigLines cfg;
  pid_t socat_ = -1;
  pid_t door_ = -1;
};

TEST_F(SerialLine, PicocomCallerStakesRollsAndLeaves) {
  auto d = call();
  const Steps steps(node, cfg);
  ASSERT_TRUE(steps.to_board(*d)) << d->dump() << read_whole(node.file("door.log"));
  ASSERT_TRUE(steps.bet(*d, "10", 3, 1)) << d->dump();
  ASSERT_TRUE(steps.move(*d, "\x1b[C", 10)) << d->dump();
  ASSERT_TRUE(steps.quit(*d)) << d->dump();
  EXPECT_EQ(door_status(), 0) << read_whole(node.file("door.log"));
  const std::string log = node.read_file("RATLBONE.LOG");
  EXPECT_NE(log.find("IN: JOHN SMITH"), std::string::npos) << log;
  EXPECT_NE(log.find("Normal Exit"), std::string::npos) << log;
}

TEST_F(SerialLine, ALineThatGoesDownMidGameEndsTheSessionAsALostCall) {
  auto d = call();
  const Steps steps(node, cfg);
  ASSERT_TRUE(steps.to_board(*d)) << d->dump();
  // The line goes down: socat, the cable between the two ends, is gone.
  // (picocom quitting alone is no signal on a line without modem lines;
  // the door's idle limit ends such a call.)
  stop_group(socat_);
  socat_ = -1;
  EXPECT_EQ(door_status(), 0) << read_whole(node.file("door.log"));
  const std::string log = node.read_file("RATLBONE.LOG");
  EXPECT_NE(log.find("Carrier Dropped"), std::string::npos) << log;
  EXPECT_TRUE(node.exists("RATLBONE.DAT"));
}

}  // namespace
}  // namespace e2e
