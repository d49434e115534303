// Two nodes across the month's end, each door with its own clock (libfaketime
// per process), on the same clock or a minute apart, the old month's session
// ending before or after the new month's: the month's results, the champion
// file and the new month's player file come out byte for byte as one node
// leaves them with the same two sessions one after the other.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/game_view.h"
#include "e2e/support/keys.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"

namespace e2e {
namespace {

using rb::fixed_text;

// The game's folder with March under way: JOHN SMITH, the month's leader,
// plays on the 31st.
struct March {
  March() : cfg(node.config()), steps(node, cfg) {
    set_up_nodes(node, cfg, 2, 99);
    rb::ChampionRecord c = month_champions("03-01-2027", 31);
    set_day_champion(c, 30, 2, "JOHN SMITH", 950);
    node.write_file("RATLBONE.CHP", c.encode());
    node.write_file("RATLBONE.DAT", month_player("MARCH ONE", 700, 30, "03-30-2027").encode() +
                                        month_player("JOHN SMITH", 1900, 31, "03-31-2027").encode());
  }
  std::unique_ptr<Door> session(int k, const std::string& player, const std::string& clock) const {
    return std::make_unique<Door>(node_session(node, k, player, clock_from(clock)));
  }
  struct Left {
    std::string res, chp, dat;
  };
  Left left() const { return {node.read_file("RATLBONE.RES"), node.read_file("RATLBONE.CHP"), node.read_file("RATLBONE.DAT")}; }

  NodeDir node;
  ConfigLines cfg;
  Steps steps;
};

// A session on node 1 that lives past its own midnight, as only the sysop's
// F1 lets a multi-node session do (the cut at 23:59:55 holds otherwise): the
// caller has one minute, the session begins at 23:58:58 and F1 at the title
// gives the minute that carries it to 00:00:53. Its clock is read from a
// file (libfaketime reads it at every call), so the test moves it on at once
// instead of waiting a minute.
struct LateSession {
  LateSession(const March& m, const std::string& player) : stamp(m.node.file("clock1.txt")) {
    set_clock("2027-03-31 23:58:58");
    DoorOptions o = node_session(m.node, 1, player,
                                 {"LD_PRELOAD=" + faketime_library(), "FAKETIME_TIMESTAMP_FILE=" + stamp,
                                  "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_FAKE_MONOTONIC=1"});
    m.node.write_lines("NODE1/DOOR.SYS", local_door_sys(player, 1));
    door = std::make_unique<Door>(std::move(o));
  }
  void set_clock(const std::string& when) const { std::ofstream(stamp) << "@" << when << "\n"; }
  // At the title: F1, and the status line shows the minute given.
  ::testing::AssertionResult time_up_at_title() {
    if (auto r = door->wait_for([&] { return door->screen().contains("Press Any Key"); }, 10, "the title"); !r)
      return r;
    if (auto r = door->send(keys::kF1); !r) return r;
    return door->wait_for([&] { return number_at(door->screen(), 24, 77) == 1; }, 10, "a minute from F1");
  }
  std::string stamp;
  std::unique_ptr<Door> door;
};

// JOHN SMITH's session ends as a hang-up does: saved, then the bulletins.
::testing::AssertionResult hang_up(Door& d) {
  d.hang_up();
  const int status = d.wait_exit(kFilePatience);
  if (status != 0) return ::testing::AssertionFailure() << "exit status " << status << "\n" << d.dump();
  return ::testing::AssertionSuccess();
}

// A multi-node session started a minute or more before midnight is asked
// whether to play the few minutes left: yes, then on to the menu.
::testing::AssertionResult late_to_menu(Door& d, const Steps& steps) {
  auto asked = [&] { return d.screen().contains("Play anyway?"); };
  if (auto r = d.wait_for([&] { return asked() || d.screen().contains("Press Any Key"); }, 10, "the title"); !r)
    return r;
  if (asked())
    if (auto r = d.send("Y"); !r) return r;
  return title_to_menu(d, steps);
}

// The clock `ahead` seconds past node 1's, which started at 23:59:00 on
// March 31st at `started`.
std::string april_clock(std::chrono::steady_clock::time_point started, int ahead) {
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  const int past_midnight = static_cast<int>(since.count()) + ahead - 60;
  char at[32];
  std::snprintf(at, sizeof at, "2027-04-01 00:%02d:%02d", past_midnight / 60, past_midnight % 60);
  return at;
}

TEST(MonthAcrossNodes, TheOldMonthsSessionLeavesTheClosedMonthAsOneNodeWould) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  // One node: JOHN SMITH's session ends in March, APRIL CALLER's opens April.
  March one;
  {
    auto john = one.session(1, "JOHN SMITH", "2027-03-31 23:59:00");
    ASSERT_TRUE(late_to_menu(*john, one.steps));
    ASSERT_TRUE(hang_up(*john));
    auto april = one.session(1, "APRIL CALLER", "2027-04-01 00:00:30");
    ASSERT_TRUE(leave_before_playing(*april, one.steps));
  }
  const March::Left single = one.left();
  ASSERT_EQ(single.res.size(), 2 * rb::kResultRecordSize);
  ASSERT_EQ(rb::ChampionRecord::decode(single.chp).last_champ_name, fixed_text("JOHN SMITH", 30));

  struct Case {
    const char* name;
    bool same_clock;  // else node 1's clock is a minute behind node 2's
    bool john_last;   // JOHN SMITH's session ends after APRIL CALLER's
  } cases[] = {
      {"same clock, node 1 ends first", true, false},
      {"same clock, node 1 ends last", true, true},
      {"node 1 a minute behind, ends first", false, false},
      {"node 1 a minute behind, ends last", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    March two;
    // Node 1's clock reads 23:59:00 at `started`. A minute behind, its
    // session is cut at its own 23:59:55. On the same clock it must outlive
    // midnight: F1's minute, and its clock moved on to 23:59:56.
    std::chrono::steady_clock::time_point started;
    std::unique_ptr<Door> john;
    if (c.same_clock) {
      LateSession late(two, "JOHN SMITH");
      ASSERT_TRUE(late.time_up_at_title()) << late.door->dump();
      ASSERT_TRUE(title_to_menu(*late.door, two.steps));
      late.set_clock("2027-03-31 23:59:56");
      started = std::chrono::steady_clock::now() - std::chrono::seconds(56);
      john = std::move(late.door);
    } else {
      started = std::chrono::steady_clock::now();
      john = two.session(1, "JOHN SMITH", "2027-03-31 23:59:00");
      ASSERT_TRUE(late_to_menu(*john, two.steps));
    }
    // On one clock, node 2 starts once midnight has passed.
    if (c.same_clock) std::this_thread::sleep_until(started + std::chrono::milliseconds(61500));
    auto april = two.session(2, "APRIL CALLER", april_clock(started, c.same_clock ? 0 : 60));
    if (c.john_last) {
      ASSERT_TRUE(leave_before_playing(*april, two.steps));
      ASSERT_TRUE(hang_up(*john));
    } else {
      ASSERT_TRUE(title_to_menu(*april, two.steps));  // the rollover is done
      ASSERT_TRUE(hang_up(*john));
      ASSERT_TRUE(leave_before_playing(*april, two.steps));
    }
    const March::Left l = two.left();
    EXPECT_EQ(l.res, single.res);
    EXPECT_EQ(l.chp, single.chp);
    EXPECT_EQ(l.dat, single.dat);
    EXPECT_FALSE(two.node.exists("RATLBONE.ERR")) << two.node.error_log();
  }
}

// Node 1's clock is behind and its caller comes after node 2 has opened
// April: node 1 does not close the month again. Its caller plays in April at
// once, as on one node after APRIL CALLER.
TEST(MonthAcrossNodes, ANodeBehindPlaysInTheNewMonth) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  March one;
  {
    auto april = one.session(2, "APRIL CALLER", "2027-04-01 00:00:30");
    ASSERT_TRUE(leave_before_playing(*april, one.steps));
    auto john = one.session(1, "JOHN SMITH", "2027-04-01 00:00:40");
    ASSERT_TRUE(leave_before_playing(*john, one.steps));
  }
  March two;
  auto april = two.session(2, "APRIL CALLER", "2027-04-01 00:00:30");
  ASSERT_TRUE(leave_before_playing(*april, two.steps));
  // Node 1's session outlives its midnight as F1 lets it (at 23:59:57 with
  // no time of its own it would not reach the game at all).
  LateSession late(two, "JOHN SMITH");
  ASSERT_TRUE(late.time_up_at_title()) << late.door->dump();
  late.set_clock("2027-03-31 23:59:57");
  ASSERT_TRUE(leave_before_playing(*late.door, two.steps));
  const March::Left single = one.left(), l = two.left();
  EXPECT_EQ(l.res, single.res);
  EXPECT_EQ(l.chp, single.chp);
  EXPECT_EQ(l.dat, single.dat);
  ASSERT_EQ(two.node.players().size(), 2u);
  EXPECT_EQ(two.node.players()[1].last_played, "04-01-2027");
}

// Clocks minutes apart at the month's end: new players on nodes 1 and 3
// (23:56 and 23:59:20 on March 31st) are at the board when node 2 (00:01 on
// April 1st) opens April. Both then leave as they always do ("Normal Exit")
// and count in March: in its results after its own players, last month's
// champion made again from them, the bulletins showing him. April's player
// file holds April's caller only.
TEST(MonthAcrossNodes, SessionsOfTheOldMonthEndingAfterTheRolloverCountInIt) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  NodeDir node;
  ConfigLines cfg = node.config();
  Steps steps(node, cfg);
  set_up_nodes(node, cfg, 3, 99);
  rb::ChampionRecord c = month_champions("03-01-2027", 31);
  set_day_champion(c, 30, 2, "JOHN SMITH", 150);
  node.write_file("RATLBONE.CHP", c.encode());
  node.write_file("RATLBONE.DAT", month_player("MARCH ONE", 100, 30, "03-30-2027").encode() +
                                      month_player("JOHN SMITH", 200, 30, "03-30-2027").encode());

  struct Late {
    const char* name;
    int node;
    const char* clock;
    std::unique_ptr<Door> door;
    long money = 0;
  } late[] = {{"EARLY BIRD", 1, "2027-03-31 23:56:00", nullptr}, {"NIGHT OWL", 3, "2027-03-31 23:59:20", nullptr}};
  for (Late& l : late) {
    SCOPED_TRACE(l.name);
    l.door = std::make_unique<Door>(node_session(node, l.node, l.name, clock_from(l.clock)));
    ASSERT_TRUE(late_to_menu(*l.door, steps));
    ASSERT_TRUE(steps.to_board(*l.door));
    const auto shown = number_at(l.door->screen(), 8, 62);
    ASSERT_TRUE(shown) << l.door->dump();
    l.money = *shown;
    ASSERT_TRUE(steps.bet(*l.door, "10", 3, 1));
    ASSERT_TRUE(play_hand(*l.door, 98, l.money));
  }
  auto april = std::make_unique<Door>(node_session(node, 2, "APRIL CALLER", clock_from("2027-04-01 00:01:00")));
  ASSERT_TRUE(leave_before_playing(*april, steps));
  ASSERT_EQ(rb::ChampionRecord::decode(node.read_file("RATLBONE.CHP")).last_champ_date, "04-01-2027");
  for (Late& l : late) ASSERT_TRUE(quit_from_board(*l.door, steps)) << l.name;
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();

  const std::vector<std::string> log = node.log_lines();
  for (const Late& l : late) {
    bool normal = false;
    for (size_t i = 1; i + 1 < log.size(); ++i)
      normal |= log[i].find(std::string("IN: ") + l.name) == 0 && log[i + 1].find("Normal Exit") != std::string::npos;
    EXPECT_TRUE(normal) << l.name;
  }

  const std::string res = node.read_file("RATLBONE.RES");
  ASSERT_EQ(res.size(), 4 * rb::kResultRecordSize);
  const char* order[] = {"MARCH ONE", "JOHN SMITH", "EARLY BIRD", "NIGHT OWL"};
  const long score[] = {100, 200, late[0].money, late[1].money};
  for (size_t i = 0; i < 4; ++i) {
    const rb::ResultRecord r = rb::ResultRecord::decode(res.substr(i * rb::kResultRecordSize, rb::kResultRecordSize));
    EXPECT_EQ(r.name, fixed_text(order[i], 30));
    EXPECT_EQ(r.score, rb::to_fixed(score[i])) << order[i];
  }
  EXPECT_EQ(rb::ResultRecord::decode(res.substr(rb::kResultRecordSize, rb::kResultRecordSize)).days_won.substr(0, 2),
            "30");
  // The first of the top scores: the player created earliest.
  const Late& top = late[1].money > late[0].money ? late[1] : late[0];
  const rb::ChampionRecord after = rb::ChampionRecord::decode(node.read_file("RATLBONE.CHP"));
  EXPECT_EQ(after.last_champ_name, fixed_text(top.name, 30));
  EXPECT_EQ(after.last_champ_score, rb::to_fixed(top.money));
  EXPECT_NE(node.read_file("SCORES.ASC").find(std::string("Last Months Champion is ") + top.name),
            std::string::npos)
      << node.read_file("SCORES.ASC");
  ASSERT_EQ(node.players().size(), 1u);
  EXPECT_EQ(node.players()[0].player_name, fixed_text("APRIL CALLER", 30));
}

}  // namespace
}  // namespace e2e
