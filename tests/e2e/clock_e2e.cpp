// The door's pauses and its count of the caller's time on clocks set by
// libfaketime: pauses that end just past midnight end on time (the FOSSIL
// notice, the title picture's pause, a step of the shutter wipe after it),
// and a session whose system clock is set back an hour and then forward
// plays on with its minutes as they were.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/game_view.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

void sleep_real(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
    node.write_config(cfg);
    CallerInfo c;
    c.minutes = 30;
    node.write_door_sys(c);
  }

  // A FOSSIL session with the sysop's console; `env` sets its clock.
  std::unique_ptr<Door> start(std::vector<std::string> env) {
    DoorOptions o = fossil_with_console(node.path());
    o.env = std::move(env);
    return std::make_unique<Door>(std::move(o));
  }

  // The wall clock from `stamp` ("@yyyy-mm-dd hh:mm:ss[.f] [xRATE]"), the
  // steady clock left to the system as NTP leaves it.
  static std::vector<std::string> wall_at(const std::string& stamp) {
    auto env = faketime_env(stamp);
    env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    return env;
  }

  void add_title_picture() {
    const fs::path ans = fs::path(RB_ASSET_DIR) / "RATLBONE.ANS";
    ASSERT_TRUE(fs::exists(ans)) << "the build ships no title picture";
    fs::copy_file(ans, node.file("RATLBONE.ANS"));
  }

  NodeDir node;
  ConfigLines cfg = node.config("DOOR.SYS");
  Steps steps{node, cfg};
};

TEST_F(Clock, PortNoticeStartedJustBeforeMidnightEndsOnTime) {
  // The notice's second ends at 00:00:00.3 and the title follows, with no
  // key pressed.
  auto d = start(wall_at("@2025-03-14 23:59:59.3"));
  ASSERT_TRUE(d->wait_for_text("Press Any Key", 5)) << d->dump();
  ASSERT_TRUE(d->send(" "));
  ASSERT_TRUE(steps.shown(*d, 25)) << d->dump();
}

TEST_F(Clock, TitlePicturePauseAcrossMidnightEndsOnTime) {
  add_title_picture();
  // The picture's five seconds start at about 23:59:57 and end past
  // midnight; nobody presses a key.
  auto d = start(wall_at("@2025-03-14 23:59:55.5"));
  ASSERT_TRUE(d->wait_for_text("Press Any Key", 5)) << d->dump();
  ASSERT_TRUE(d->send(" "));
  ASSERT_TRUE(steps.shown(*d, 25, 12)) << d->dump();
}

TEST_F(Clock, ShutterWipeStepAcrossMidnightEndsOnTime) {
  add_title_picture();
  // A clock fifty times slow: the wipe's twelve steps of 7.5 ms take about
  // five seconds, and midnight falls among them (midnight is 3.5 real
  // seconds in; the wipe starts before it, as soon as the keys have ended
  // the notice's and the picture's pauses).
  auto d = start(faketime_env("@2025-03-14 23:59:59.93 x0.02"));
  ASSERT_TRUE(d->wait_for_console_text("Using Dectected Fossil", 5)) << d->dump();
  ASSERT_TRUE(d->send(" "));
  ASSERT_TRUE(d->wait_for_text("Press Any Key", 5)) << d->dump();
  const size_t mark = d->raw().size();
  ASSERT_TRUE(d->send(" "));
  // The picture's last piece goes out as its pause begins (what the door
  // sends is written when it waits, after the keys before the pause are
  // put away): the key then ends the pause.
  std::string ans;
  {
    std::ifstream f(fs::path(RB_ASSET_DIR) / "RATLBONE.ANS", std::ios::binary);
    ans.assign(std::istreambuf_iterator<char>(f), {});
  }
  ASSERT_GT(ans.size(), 17u);
  ASSERT_TRUE(d->wait_for_raw(ans.substr(ans.size() - 17, 16), mark, 10)) << d->dump();
  ASSERT_TRUE(d->send(" "));
  ASSERT_TRUE(steps.shown(*d, 25, 20)) << d->dump();
}

TEST_F(Clock, SessionWhoseClockIsSetBackAndForwardAnHourPlaysOn) {
  // libfaketime reads the wall clock from a file the test rewrites: each
  // new line sets the system clock there, as NTP steps it.
  const std::string stamp = node.file("clock.txt");
  auto set_clock = [&](const std::string& when) { std::ofstream(stamp) << "@" << when << "\n"; };
  set_clock("2025-03-14 12:00:00");
  std::vector<std::string> env = {"LD_PRELOAD=" + faketime_library(), "FAKETIME_TIMESTAMP_FILE=" + stamp,
                                  "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_FAKE_MONOTONIC=1"};
  auto d = start(env);
  ASSERT_TRUE(steps.to_board(*d)) << d->dump();
  ASSERT_TRUE(d->wait_for_console_text("Baud:")) << d->dump();
  const auto minutes = number_at(d->console(), 24, 77);
  ASSERT_TRUE(minutes.has_value()) << d->dump();

  set_clock("2025-03-14 11:00:02");  // back an hour: no day gone by past midnight
  sleep_real(1.5);
  ASSERT_TRUE(steps.move(*d, '6', 10)) << d->dump();
  set_clock("2025-03-14 13:00:05");  // forward an hour: no hour without a key
  sleep_real(1.5);
  ASSERT_TRUE(steps.move(*d, '2', 11)) << d->dump();
  d->pump();
  EXPECT_FALSE(d->exited()) << d->dump();
  const auto now = number_at(d->console(), 24, 77);
  ASSERT_TRUE(now.has_value()) << d->dump();
  EXPECT_GE(*now, *minutes - 1) << "the minutes left are the minutes used";
  EXPECT_LE(*now, *minutes);

  ASSERT_TRUE(steps.quit(*d)) << d->dump();
  EXPECT_EQ(d->wait_exit(), 0) << d->dump();
  const auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
  EXPECT_EQ(log[2].find("Time Limit"), std::string::npos) << log[2];
  EXPECT_EQ(log[2].find("No-Input"), std::string::npos) << log[2];
}

// A multi-node session ends at 23:59:55 so that no node plays into the next
// day. One begun after that (no time at all), or one whose time ran out while
// the caller sat at the title, does not start the game: "Time Limit
// Exceeded", never the minutes of a whole new day on the status line.
TEST(MultiNodeClock, ASessionWithNoTimeLeftBeforeMidnightDoesNotPlayIntoTomorrow) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  struct Case {
    const char* start;
    double sit;  // real seconds at the title before the key
  } cases[] = {
      {"2025-03-14 23:59:56", 0},
      {"2025-03-14 23:59:56", 4.5},  // the key after midnight
      {"2025-03-14 23:59:52", 4.5},  // the cut while at the title
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + ", " + std::to_string(c.sit) + " s at the title");
    NodeDir node;
    ConfigLines cfg = node.config();
    set_up_nodes(node, cfg, 1, 99);
    Door d(node_session(node, 1, "JOHN SMITH", clock_from(c.start)));
    // Under a minute to the cut rounds to no minutes: nothing to ask about.
    ASSERT_TRUE(d.wait_for_text("Press Any Key", 10)) << d.dump();
    EXPECT_FALSE(d.screen().contains("Play anyway?")) << d.dump();
    sleep_real(c.sit);
    ASSERT_TRUE(d.send(" "));
    EXPECT_EQ(d.wait_exit(10), 0) << d.dump();
    EXPECT_FALSE(node.exists("RATLBONE.DAT")) << "a player was loaded";
    const auto log = node.log_lines();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Time Limit Exceeded"), std::string::npos) << log.back();
  }
}

}  // namespace
}  // namespace e2e
