// Eight nodes of one BBS on one set of files, multi-node on: each node runs
// its own callers one after another through a local DOOR.SYS in its own drop
// directory (line 6 names it through an environment variable), new players
// and returning ones, every session playing a hand or two and leaving. The
// player file must come out with one record per player holding what that
// player's last session showed, and the activity log with one whole entry per
// session. And eight nodes starting together on the first day of a month
// close the old month exactly once.
#include <barrier>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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
using rb::fixed_text;
using rb::to_fixed;

constexpr int kNodes = 8;
constexpr int kSessionsPerNode = 25;
constexpr int kPlayersPerNode = 5;  // the first five sessions of a node are new players
constexpr int kHandsPerDay = 99;    // no session runs out of hands
constexpr int kCrowd = 3000;        // players of the month before the run

// The harness names each pty by ptsname(), which keeps its answer in one
// buffer for the whole process: doors are started one at a time.
std::mutex start_mutex;

std::unique_ptr<Door> start_door(DoorOptions o) {
  std::lock_guard<std::mutex> hold(start_mutex);
  return std::make_unique<Door>(std::move(o));
}

class MultiNode : public ::testing::Test {
 protected:
  MultiNode() : cfg(node.config()), steps(node, cfg) {
    set_up_nodes(node, cfg, kNodes, kHandsPerDay);
  }

  // A session on node k for `player`, its caller at the node's keyboard.
  std::unique_ptr<Door> session(int k, const std::string& player, std::vector<std::string> env = {}) {
    return start_door(node_session(node, k, player, std::move(env)));
  }

  NodeDir node;
  ConfigLines cfg;
  Steps steps;
};

std::string player_name(int k, int i) { return "NODE " + std::to_string(k) + " PLAYER " + std::to_string(i); }

// What a player's sessions left: the money the last one showed, the hands
// played in all of them, and how many there were.
struct Played {
  long money = 0;
  int hands = 0;
  int sessions = 0;
};

// A session at the board: $10 on the first spot, `hands` rolls, each checked
// against the dice and counting down from the `before` hands played earlier
// today; returns the money shown at the end.
::testing::AssertionResult play_hands(Door& d, const Steps& steps, int before, int hands, long& money) {
  if (auto r = title_to_menu(d, steps); !r) return r;
  if (auto r = steps.to_board(d); !r) return r;
  auto shown = number_at(d.screen(), 8, 62);
  if (!shown) return ::testing::AssertionFailure() << "no money at 8,62\n" << d.dump();
  money = *shown;
  if (auto r = steps.bet(d, "10", 3, 1); !r) return r;
  for (int h = 1; h <= hands; ++h)
    if (auto r = play_hand(d, kHandsPerDay - before - h, money); !r) return r;
  return ::testing::AssertionSuccess();
}

TEST_F(MultiNode, EightNodesKeepOneWholeRecordPerPlayer) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  // One day for the whole run, so every session belongs to the same day, in
  // a busy month: the players before them make every search for a new
  // player a long one.
  const std::vector<std::string> day = clock_from("2027-05-12 14:00:00");
  node.write_file("RATLBONE.CHP", month_champions("05-01-2027", 12).encode());
  std::string crowd;
  for (int i = 0; i < kCrowd; ++i)
    crowd += month_player("REGULAR " + std::to_string(i + 1), 100 + i, 11, "05-11-2027").encode();
  node.write_file("RATLBONE.DAT", crowd);
  std::vector<std::map<std::string, Played>> played(kNodes + 1);

  // The first callers of all nodes press their key at the title together.
  std::barrier first_key(kNodes);
  auto run_node = [&](int k) {
    for (int j = 0; j < kSessionsPerNode; ++j) {
      const std::string name = player_name(k, j % kPlayersPerNode + 1);
      const int hands = 1 + j % 2;
      SCOPED_TRACE("node " + std::to_string(k) + " session " + std::to_string(j + 1) + ", " + name);
      auto d = session(k, name, day);
      if (j == 0) {
        const bool at_title = static_cast<bool>(d->wait_for_text("Press Any Key", 10));
        first_key.arrive_and_wait();
        ASSERT_TRUE(at_title) << d->dump();
        // The node named by the drop directory's variable.
        EXPECT_NE(d->screen().row_text(24).find("/ Node " + std::to_string(k)), std::string::npos) << d->dump();
      }
      long money = 0;
      Played& p = played[static_cast<size_t>(k)][name];
      ASSERT_TRUE(play_hands(*d, steps, p.hands, hands, money));
      ASSERT_TRUE(quit_from_board(*d, steps));
      p.money = money;
      p.hands += hands;
      ++p.sessions;
    }
  };
  std::vector<std::thread> nodes;
  for (int k = 1; k <= kNodes; ++k) nodes.emplace_back(run_node, k);
  for (auto& t : nodes) t.join();
  ASSERT_FALSE(HasFailure());
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();

  // The crowd untouched, then one record per player, each holding the
  // money its last session showed.
  EXPECT_EQ(node.dat_size() % rb::kPlayerRecordSize, 0u) << node.dat_size();
  EXPECT_EQ(node.read_file("RATLBONE.DAT").substr(0, crowd.size()), crowd);
  auto records = node.players();
  EXPECT_EQ(records.size(), static_cast<size_t>(kCrowd + kNodes * kPlayersPerNode));
  records.erase(records.begin(), records.begin() + std::min<long>(kCrowd, static_cast<long>(records.size())));
  std::map<std::string, int> seen;
  for (const rb::PlayerRecord& r : records) ++seen[r.player_name];
  for (int k = 1; k <= kNodes; ++k) {
    for (const auto& [name, p] : played[static_cast<size_t>(k)]) {
      SCOPED_TRACE(name);
      EXPECT_EQ(seen[fixed_text(name, 30)], 1);
      for (const rb::PlayerRecord& r : records) {
        if (r.player_name != fixed_text(name, 30)) continue;
        EXPECT_EQ(r.month_score, to_fixed(p.money));
        EXPECT_EQ(r.hands_played[12], p.hands);
        EXPECT_EQ(r.days_played, 1);
        EXPECT_EQ(r.loans, 500);
        break;
      }
    }
  }

  // One whole entry per session, each a normal exit of a known player.
  const auto log = node.log_lines();
  ASSERT_EQ(log.size(), static_cast<size_t>(3 * kNodes * kSessionsPerNode)) << "log lines";
  std::map<std::string, int> entries;
  for (size_t i = 0; i + 2 < log.size(); i += 3) {
    SCOPED_TRACE("log entry at line " + std::to_string(i + 1));
    EXPECT_EQ(log[i], std::string(58, '='));
    ASSERT_EQ(log[i + 1].substr(0, 4), "IN: ");
    // "IN: " name " hh:mm mm-dd-yyyy Local Color"
    const std::string tail = " 05-12-2027 Local Color";
    ASSERT_GT(log[i + 1].size(), 4 + 6 + tail.size());
    EXPECT_EQ(log[i + 1].substr(log[i + 1].size() - tail.size()), tail);
    ++entries[log[i + 1].substr(4, log[i + 1].size() - 4 - 6 - tail.size())];
    EXPECT_EQ(log[i + 2].substr(0, 5), "OUT: ");
    EXPECT_EQ(log[i + 2].substr(10), " Normal Exit");
  }
  for (int k = 1; k <= kNodes; ++k)
    for (const auto& [name, p] : played[static_cast<size_t>(k)]) EXPECT_EQ(entries[name], p.sessions) << name;
}

TEST_F(MultiNode, EightNodesOnTheFirstDayCloseTheMonthOnce) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  rb::ChampionRecord march = month_champions("03-01-2027", 28);
  set_day_champion(march, 14, 2, "MARCH TWO", 600);
  node.write_file("RATLBONE.CHP", march.encode());
  node.write_file("RATLBONE.DAT", month_player("MARCH ONE", 700, 28, "03-28-2027").encode() +
                                      month_player("MARCH TWO", 1900, 28, "03-28-2027").encode() +
                                      month_player("MARCH NIL", 0, 28, "03-28-2027").encode());

  // All eight at the title; then every caller presses a key at once.
  std::vector<std::unique_ptr<Door>> doors;
  for (int k = 1; k <= kNodes; ++k)
    doors.push_back(session(k, "APRIL CALLER " + std::to_string(k), clock_from("2027-04-01 09:00:00")));
  std::barrier together(kNodes);
  auto run_node = [&](int k) {
    Door& d = *doors[static_cast<size_t>(k - 1)];
    SCOPED_TRACE("node " + std::to_string(k));
    const bool at_title = static_cast<bool>(d.wait_for_text("Press Any Key", 10));
    together.arrive_and_wait();
    ASSERT_TRUE(at_title) << d.dump();
    ASSERT_TRUE(leave_before_playing(d, steps));
  };
  std::vector<std::thread> nodes;
  for (int k = 1; k <= kNodes; ++k) nodes.emplace_back(run_node, k);
  for (auto& t : nodes) t.join();
  ASSERT_FALSE(HasFailure());
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
  EXPECT_FALSE(node.exists("RATLBONE.TMP"));

  // March's results, as a second rollover over April's empty-handed callers
  // would not leave them.
  const std::string res = node.read_file("RATLBONE.RES");
  ASSERT_EQ(res.size(), 2 * rb::kResultRecordSize);
  const rb::ResultRecord one = rb::ResultRecord::decode(res);
  const rb::ResultRecord two = rb::ResultRecord::decode(std::string_view(res).substr(rb::kResultRecordSize));
  EXPECT_EQ(one.name, fixed_text("MARCH ONE", 30));
  EXPECT_EQ(two.name, fixed_text("MARCH TWO", 30));
  EXPECT_EQ(two.score, to_fixed(1900));
  EXPECT_EQ(two.days_won, fixed_text("14", 62));

  const rb::ChampionRecord c = rb::ChampionRecord::decode(node.read_file("RATLBONE.CHP"));
  EXPECT_EQ(c.last_champ_name, fixed_text("MARCH TWO", 30));
  EXPECT_EQ(c.last_champ_score, to_fixed(1900));
  EXPECT_EQ(c.last_champ_date, "04-01-2027");
  EXPECT_EQ(c.best_champ_name, fixed_text("GRAND OLD SALT", 30));
  EXPECT_EQ(c.maint_day, 1);
  EXPECT_EQ(c.day_champ_name[14], fixed_text("Nobody Yet", 30));
  EXPECT_EQ(c.day_champ_recno[14], 0);

  // April's file holds the eight callers once each and nobody from March.
  EXPECT_EQ(node.dat_size() % rb::kPlayerRecordSize, 0u);
  std::set<std::string> names;
  for (const rb::PlayerRecord& p : node.players()) {
    EXPECT_TRUE(names.insert(p.player_name).second) << p.player_name;
    EXPECT_EQ(p.player_name.substr(0, 13), "APRIL CALLER ") << p.player_name;
    EXPECT_EQ(p.played_flags[1], -1);
    EXPECT_EQ(p.last_played, "04-01-2027");
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kNodes));
  EXPECT_EQ(node.log_lines().size(), static_cast<size_t>(3 * kNodes));
}

}  // namespace
}  // namespace e2e
