// One player, one table, with real door processes on two nodes of one
// shared game: while a caller plays on node 1, the same name on node 2 is
// turned away, writes nothing but its log entry, and node 1's every hand is
// in the player file at the end. The hold goes with node 1's session however
// it ends: a normal exit, a hang-up, or SIGKILL.
#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>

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

namespace fs = std::filesystem;

constexpr int kHandsPerDay = 99;
constexpr int kHeldScreen = 36;
const char* const kDay = "2027-05-12 14:00:00";

class TableHoldE2e : public ::testing::Test {
 protected:
  TableHoldE2e() : cfg(node.config()), steps(node, cfg) {
    set_up_nodes(node, cfg, 2, kHandsPerDay);
    node.write_file("RATLBONE.CHP", month_champions("05-01-2027", 12).encode());
  }

  // A session on node k for `player`, its caller at the node's keyboard.
  std::unique_ptr<Door> session(int k, const std::string& player) {
    return std::make_unique<Door>(node_session(node, k, player, clock_from(kDay)));
  }

  // Every file of the game's directory and its bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(node.path()))
      if (e.is_regular_file()) out[e.path().filename().string()] = node.read_file(e.path().filename().string());
    return out;
  }

  NodeDir node;
  ConfigLines cfg;
  Steps steps;
};

// One roll with $10 on the first spot: the countdown moves on and the money
// follows the dice.
::testing::AssertionResult roll(Door& d, int& played, long& money) {
  ++played;
  return play_hand(d, kHandsPerDay - played, money);
}

// Node 2 is turned away: its screen, then an exit with status 0 after the
// caller `leaves` by a key or by hanging up.
::testing::AssertionResult turned_away(Door& d, const Steps& steps, bool hang_up) {
  if (auto r = d.wait_for_text("Press Any Key", 10); !r) return r;
  if (auto r = d.send(" "); !r) return r;
  if (auto r = steps.shown(d, kHeldScreen, kFilePatience); !r) return r;
  if (!d.screen().contains("You are already at the table on another node."))
    return ::testing::AssertionFailure() << "no reason given\n" << d.dump();
  if (hang_up) {
    d.hang_up();
  } else {
    // The screen's pause drops keys typed before it began: press until it ends.
    for (int i = 0; i < 20 && !d.exited(); ++i) {
      if (auto r = d.send(" "); !r) return r;
      d.wait_for([&] { return d.exited(); }, 0.5, "the end");
    }
  }
  const int status = d.wait_exit(kFilePatience);
  if (status != 0) return ::testing::AssertionFailure() << "exit status " << status << "\n" << d.dump();
  return ::testing::AssertionSuccess();
}

TEST_F(TableHoldE2e, SecondNodeIsTurnedAwayAndTheFirstKeepsEveryHand) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  auto first = session(1, "JOHN SMITH");
  ASSERT_TRUE(title_to_menu(*first, steps));

  // At node 1's opening menu, the same caller in other letters on node 2.
  auto before = files();
  auto second = session(2, "john smith");
  ASSERT_TRUE(turned_away(*second, steps, false));
  auto after = files();
  ASSERT_TRUE(after.count("RATLBONE.LOG"));
  const std::string log_before = before["RATLBONE.LOG"];
  before.erase("RATLBONE.LOG");
  const std::string log_after = after["RATLBONE.LOG"];
  after.erase("RATLBONE.LOG");
  EXPECT_EQ(after, before) << "node 2 wrote a file";
  ASSERT_EQ(log_after.substr(0, log_before.size()), log_before);
  const std::vector<std::string> entry = split_crlf(log_after.substr(log_before.size()));
  ASSERT_EQ(entry.size(), 3u) << log_after;
  EXPECT_EQ(entry[1].substr(0, 15), "IN: JOHN SMITH ") << entry[1];
  EXPECT_EQ(entry[2].substr(10), " Already At The Table On Another Node");

  // Node 1 plays; halfway, node 2 tries again and hangs up at the screen.
  ASSERT_TRUE(steps.to_board(*first));
  long money = *number_at(first->screen(), 8, 62);
  ASSERT_TRUE(steps.bet(*first, "10", 3, 1));
  int played = 0;
  ASSERT_TRUE(roll(*first, played, money));
  ASSERT_TRUE(roll(*first, played, money));
  before = files();
  second = session(2, " JOHN SMITH ");
  ASSERT_TRUE(turned_away(*second, steps, true));
  after = files();
  EXPECT_EQ(split_crlf(after["RATLBONE.LOG"]).back().substr(10), " Already At The Table On Another Node");
  before.erase("RATLBONE.LOG");
  after.erase("RATLBONE.LOG");
  EXPECT_EQ(after, before) << "node 2 wrote a file";
  ASSERT_TRUE(roll(*first, played, money));
  ASSERT_TRUE(roll(*first, played, money));
  ASSERT_TRUE(quit_from_board(*first, steps));

  // Node 1's every hand and its last money, in one record.
  const auto players = node.players();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].player_name, rb::fixed_text("JOHN SMITH", 30));
  EXPECT_EQ(players[0].hands_played[12], 4);
  EXPECT_EQ(players[0].month_score, rb::to_fixed(money));
  EXPECT_EQ(players[0].loans, 500);
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
}

// However node 1's session ends, the same name can sit down on node 2 next.
TEST_F(TableHoldE2e, TheHoldGoesWithTheSession) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  enum class End { Quit, HangUp, Kill };
  for (End how : {End::Quit, End::HangUp, End::Kill}) {
    SCOPED_TRACE(static_cast<int>(how));

    auto first = session(1, "JANE DOE");
    ASSERT_TRUE(title_to_menu(*first, steps));
    ASSERT_TRUE(steps.to_board(*first));
    switch (how) {
      case End::Quit:
        ASSERT_TRUE(steps.quit(*first));
        EXPECT_EQ(first->wait_exit(kFilePatience), 0);
        break;
      case End::HangUp:
        first->hang_up();
        EXPECT_EQ(first->wait_exit(kFilePatience), 0);
        break;
      case End::Kill:
        ASSERT_EQ(::kill(first->pid(), SIGKILL), 0);
        EXPECT_EQ(first->wait_exit(kFilePatience), 128 + SIGKILL);
        break;
    }
    auto second = session(2, "Jane Doe");
    ASSERT_TRUE(title_to_menu(*second, steps)) << "node 2 was not let in";
    ASSERT_TRUE(leave_before_playing(*second, steps));
  }
  const auto log = node.log_lines();
  for (const std::string& line : log) EXPECT_EQ(line.find("Another Node"), std::string::npos) << line;
}

// EDIT and a node on one record: EDIT holds the seat of the record it has
// open, so the caller is turned away and the sysop's change stands; a record
// in play opens in EDIT read-only, so the caller's save is the only one.
TEST_F(TableHoldE2e, EditAndANodeOnTheSameRecordHaveOneWriter) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  node.write_file("RATLBONE.DAT", month_player("JOHN SMITH", 1000, 11, "05-11-2027").encode());
  auto edit = [&] {
    DoorOptions o;
    o.args = {"EDIT"};
    o.dir = node.path();
    return std::make_unique<Door>(o);
  };
  auto open_record = [&](Door& d) {
    if (auto r = d.wait_for_text("JOHN SMITH", 10); !r) return r;
    if (auto r = d.send(keys::kEnter); !r) return r;
    return d.wait_for_text("This is the name of the player. Be careful editing this.", 10);
  };

  {
    auto sysop = edit();
    ASSERT_TRUE(open_record(*sysop)) << sysop->dump();
    ASSERT_TRUE(sysop->send(std::string(keys::kEnter) + "555"));
    ASSERT_TRUE(sysop->wait_for_text("555")) << sysop->dump();
    auto caller = session(1, "JOHN SMITH");
    ASSERT_TRUE(turned_away(*caller, steps, false));
    ASSERT_TRUE(sysop->send(keys::kEsc));
    ASSERT_TRUE(sysop->wait_for_text("Leave this record")) << sysop->dump();
    ASSERT_TRUE(sysop->send(keys::kEsc));  // saves
    ASSERT_TRUE(sysop->wait_for([&] { return !sysop->screen().contains("Leave this record"); }, 5, "the list"));
    ASSERT_TRUE(sysop->send(keys::kEsc));
    EXPECT_EQ(sysop->wait_exit(), 0) << sysop->dump();
  }
  ASSERT_EQ(node.players().size(), 1u);
  EXPECT_EQ(node.players()[0].month_score, rb::to_fixed(555));

  auto caller = session(1, "JOHN SMITH");
  ASSERT_TRUE(title_to_menu(*caller, steps));
  const std::string dat = node.read_file("RATLBONE.DAT");
  {
    auto sysop = edit();
    ASSERT_TRUE(open_record(*sysop)) << sysop->dump();
    ASSERT_TRUE(sysop->wait_for_text("Read only: this player is at the table on a node now.")) << sysop->dump();
    ASSERT_TRUE(sysop->send(std::string(keys::kEnter) + "777"));
    ASSERT_TRUE(sysop->wait_for_text("777")) << sysop->dump();
    ASSERT_TRUE(sysop->send(keys::kEsc));  // back to the list: nothing to save
    ASSERT_TRUE(sysop->wait_for([&] { return !sysop->screen().contains("Read only"); }, 5, "the list"));
    ASSERT_TRUE(sysop->send(keys::kEsc));
    EXPECT_EQ(sysop->wait_exit(), 0) << sysop->dump();
  }
  EXPECT_EQ(node.read_file("RATLBONE.DAT"), dat);
  ASSERT_TRUE(leave_before_playing(*caller, steps));
}

}  // namespace
}  // namespace e2e
