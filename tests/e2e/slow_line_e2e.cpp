// A caller on a slow or failing line: a cursor key whose bytes arrive apart
// moves the board's cursor as the whole key does, and a line that goes quiet
// leaves its notice readable on the sysop's terminal after the door ends.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"

namespace e2e {
namespace {

class SlowLine : public ::testing::Test {
 protected:
  SlowLine() {
    node.write_config(cfg);
    node.write_door_sys(CallerInfo{});
  }
  NodeDir node;
  ConfigLines cfg = node.config("DOOR.SYS");
  Steps steps{node, cfg};
};

TEST_F(SlowLine, CursorKeySplitAcrossTheNetworkMovesTheCursor) {
  Door d(fossil_with_console(node.path()));
  ASSERT_TRUE(steps.to_board(d)) << d.dump();
  // ESC [ now, its final byte 0.8 s later: Right, then Down (whose B, taken
  // alone, would open the bet prompt).
  for (auto [final, to] : {std::pair{'C', 10}, std::pair{'B', 11}}) {
    ASSERT_TRUE(d.send("\x1b["));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(steps.move(d, std::string(1, final), to)) << final << "\n" << d.dump();
  }
  ASSERT_TRUE(steps.quit(d)) << d.dump();
  EXPECT_EQ(d.wait_exit(), 0) << d.dump();
}

TEST_F(SlowLine, LineGoneQuietStaysOnTheSysopsTerminal) {
  Door d(fossil_with_console(node.path()));
  ASSERT_TRUE(steps.to_board(d)) << d.dump();
  ASSERT_TRUE(d.wait_for_console_text("Baud:")) << d.dump();
  d.hang_up();
  ASSERT_EQ(d.wait_exit(10), 0) << d.dump();
  // What is written once the door's own screen is put away.
  const std::string& raw = d.console_raw();
  const size_t gone = raw.rfind("\x1b[?1049l");
  ASSERT_NE(gone, std::string::npos) << d.dump();
  const std::string after = raw.substr(gone);
  EXPECT_NE(after.find("The line went quiet"), std::string::npos) << after;
  EXPECT_NE(after.find("The caller hung up: the carrier is gone."), std::string::npos) << after;
}

}  // namespace
}  // namespace e2e
