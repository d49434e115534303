// The sample drop files shipped with the examples, one of each kind, started
// as the sysop guide says to try the door: `ratlbone PATH` in a folder with
// the default content. Each gives a local game at the console as the caller
// it names, with the minutes it gives.
#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/game_view.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"

namespace e2e {
namespace {

class SampleDrop : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleDrop, GivesALocalGameAsTheCallerItNames) {
  NodeDir node;
  const ConfigLines cfg = node.config();
  node.write_config(cfg);
  const Steps steps(node, cfg);
  const std::string sample = std::string(RB_SOURCE_DIR) + "/contrib/drop-files/" + GetParam();
  ASSERT_TRUE(std::filesystem::exists(sample)) << sample;

  DoorOptions o;
  o.args = {sample};
  o.dir = node.path();
  o.link = CallerLink::Pty;  // the sysop's own terminal
  o.screen_input = Terminal::Input::Utf8;
  o.caller_rows = 25;
  Door d(std::move(o));
  ASSERT_TRUE(d.wait_for_text("Press Any Key"));
  const Terminal& t = d.screen();
  EXPECT_EQ(t.text_at(24, 2, 11), "Baud: Local") << d.dump();
  EXPECT_EQ(t.text_at(25, 2, 20), "User: [TERRY TESTER ") << d.dump();
  EXPECT_EQ(number_at(t, 24, 77), 59) << "60 minutes left in the sample\n" << d.dump();
  ASSERT_TRUE(steps.to_board(d));
  ASSERT_TRUE(steps.quit(d));
  EXPECT_EQ(d.wait_exit(), 0);
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SampleDrop,
                         ::testing::Values("DOOR.SYS", "CALLINFO.BBS", "SFDOORS.DAT", "DORINFO1.DEF", "CHAIN.TXT",
                                           "DOOR32.SYS"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
}  // namespace e2e
