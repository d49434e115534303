// The door's clocks on a clock that runs sixty times fast (libfaketime), so
// minutes pass in seconds: five minutes without a key, the caller's time
// running out, and a single-node session that runs on past midnight.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/game_view.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/screen_reference.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"

namespace e2e {
namespace {

class Timeouts : public ::testing::Test {
 protected:
  void SetUp() override {
    RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  }

  // A FOSSIL session for a caller with `minutes` left, starting at `start`
  // (yyyy-mm-dd hh:mm:ss) on a clock sixty times fast.
  std::unique_ptr<Door> start(int minutes, const std::string& start_time) {
    cfg = node.config("DOOR.SYS");
    node.write_config(cfg);
    CallerInfo c;
    c.minutes = minutes;
    node.write_door_sys(c);
    steps = std::make_unique<Steps>(node, cfg);
    DoorOptions o;
    o.args = {"FOSSIL"};
    o.dir = node.path();
    o.link = CallerLink::SocketStdio;
    o.console = true;
    o.env = faketime_env("@" + start_time + " x60");
    return std::make_unique<Door>(std::move(o));
  }

  // The caller's only record.
  rb::PlayerRecord player() {
    auto players = node.players();
    EXPECT_EQ(players.size(), 1u);
    EXPECT_EQ(node.dat_size() % rb::kPlayerRecordSize, 0u);
    return players.empty() ? rb::PlayerRecord{} : players[0];
  }

  std::string out_reason() {
    auto log = node.log_lines();
    EXPECT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
    return log.size() == 3 && log[2].size() > 11 ? log[2].substr(11) : "";
  }

  NodeDir node;
  ConfigLines cfg;
  std::unique_ptr<Steps> steps;
};

std::string no_input_bytes() {
  CallerPen pen;
  return ref_print(pen, 1, 1, 16, 0, -1, "") + ref_print(pen, 1, 1, 15, -1, 0, "No input in ") +
         ref_print_here(pen, 4, -1, "5") + ref_print_here(pen, 15, -1, " minutes! ");
}

void sleep_real(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

TEST_F(Timeouts, FiveMinutesWithoutAKeyEndTheSessionAndKeepTheTable) {
  auto d = start(60, "2025-03-14 12:00:00");
  ASSERT_TRUE(steps->to_board(*d));
  ASSERT_TRUE(steps->bet(*d, "10", 3, 1));

  // Three fake minutes idle, then a key the board ignores ("8" on the top
  // spot): it still counts, so three more minutes later the caller is here.
  sleep_real(3);
  d->pump();
  ASSERT_FALSE(d->exited()) << d->dump();
  ASSERT_TRUE(d->send("8"));
  sleep_real(3);
  d->pump();
  ASSERT_FALSE(d->exited()) << "the key did not restart the five minutes\n" << d->dump();

  EXPECT_EQ(d->wait_exit(10), 0);
  EXPECT_NE(d->raw().find(no_input_bytes()), std::string::npos) << d->dump();
  EXPECT_EQ(out_reason(), "No-Input Time-Out");
  const rb::PlayerRecord p = player();
  EXPECT_EQ(rb::fixed_to_dollars(p.month_score), 500);
  EXPECT_EQ(p.loans, 500);
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
}

TEST_F(Timeouts, TimeUsedUpShowsItsScreenAndSavesThePlayer) {
  // Five minutes left: the time runs out before the five idle minutes do.
  auto d = start(5, "2025-03-14 12:00:00");
  ASSERT_TRUE(steps->to_board(*d));
  // The time-up screen goes out whole; the closing screen follows at once.
  CallerPen pen;
  const std::string time_up = steps->lib.show(pen, 23, true, steps->macros);
  ASSERT_FALSE(time_up.empty()) << "the library has no screen 23";
  EXPECT_EQ(d->wait_exit(15), 0);
  EXPECT_NE(d->raw().find(time_up), std::string::npos) << "the time-up screen\n" << d->dump();
  EXPECT_EQ(d->raw().find(no_input_bytes()), std::string::npos);
  EXPECT_EQ(out_reason(), "Time Limit Exceeded");
  EXPECT_EQ(rb::fixed_to_dollars(player().month_score), 500);
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
}

// One node alone may play on past midnight: the minutes keep counting down
// across it, a hand after midnight still counts for the day the session
// began, and the five idle minutes are counted across midnight too.
TEST_F(Timeouts, SingleNodeSessionRunsOnPastMidnight) {
  auto d = start(45, "2025-03-14 23:58:30");
  ASSERT_TRUE(steps->to_board(*d));
  const int before = number_at(d->console(), 24, 77).value_or(-1);
  EXPECT_TRUE(before >= 43 && before <= 44) << d->dump();

  // 00:02 or later: four minutes gone.
  ASSERT_TRUE(d->wait_for([&] { return number_at(d->console(), 24, 77).value_or(99) <= 40; }, 10,
                          "forty minutes left, after midnight"));
  const int after = *number_at(d->console(), 24, 77);
  EXPECT_GE(after, 35) << "the minutes jumped at midnight\n" << d->dump();
  ASSERT_FALSE(d->exited());

  ASSERT_TRUE(d->send(" "));
  ASSERT_TRUE(d->wait_for([&] { return d->screen().text_at(16, 60, 2) == " 4"; }, 5, "the hand countdown"));
  // No key any more: the session ends five minutes after the last one.
  EXPECT_EQ(d->wait_exit(15), 0);
  EXPECT_NE(d->raw().find(no_input_bytes()), std::string::npos) << d->dump();

  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].substr(log[1].size() - 28), "23:58 03-14-2025 38400 Color") << log[1];
  EXPECT_EQ(log[2].substr(5, 3), "00:") << log[2];
  EXPECT_EQ(log[2].substr(11), "No-Input Time-Out");

  const rb::PlayerRecord p = player();
  EXPECT_EQ(p.hands_played[14], 1) << "the hand belongs to the day the session began";
  EXPECT_EQ(p.hands_played[15], 0);
  EXPECT_EQ(p.played_flags[15], 0);
  EXPECT_EQ(p.last_played, "03-14-2025");
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();

  // The next night the last key comes before midnight: the five minutes run
  // on across it, neither cut short at midnight nor lost there.
  d.reset();
  d = start(45, "2025-03-15 23:56:00");
  ASSERT_TRUE(steps->to_board(*d));
  const int left = number_at(d->console(), 24, 77).value_or(-1);
  ASSERT_GE(left, 42) << "the board came after 23:59: the last key is not before midnight\n" << d->dump();
  ASSERT_TRUE(d->wait_for([&] { return number_at(d->console(), 24, 77).value_or(99) <= 40; }, 10,
                          "forty minutes left, 00:01"));
  ASSERT_FALSE(d->exited()) << "the idle minutes ended at midnight\n" << d->dump();
  EXPECT_EQ(d->wait_exit(15), 0);
  EXPECT_NE(d->raw().find(no_input_bytes()), std::string::npos) << d->dump();
  log = node.log_lines();
  ASSERT_FALSE(log.empty());
  const std::string out = log.back();
  EXPECT_EQ(out.substr(11), "No-Input Time-Out") << out;
  EXPECT_EQ(out.substr(5, 4), "00:0") << out;
  EXPECT_LE(out.substr(5, 5), "00:04") << "more than five minutes after a key before midnight: " << out;
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
}

}  // namespace
}  // namespace e2e
