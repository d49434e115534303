#include "records/table_hold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "game/game.h"
#include "records/records_support.h"
#include "game/door_exit.h"
#include "support/test_session.h"

namespace rb {
namespace {

// Another node's session: a hold of its own on the same hold file.
TableHold other_node(std::string_view name) {
  TableHold h;
  EXPECT_TRUE(h.try_take("RATLBONE.TBL", name)) << name;
  return h;
}

std::set<std::string> files_here() {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(".")) out.insert(e.path().filename().string());
  return out;
}

struct TableHoldTest : ::testing::Test {
  TableHoldTest() {
    ts.make_remote();
    ts.s.d.user_name = "JOHN SMITH";
  }
  // Runs hold_table; the reason the session ended with, or -1 when it goes on.
  int hold() {
    try {
      hold_table(g.s, g.table_hold);
      return -1;
    } catch (const SessionEnd& e) {
      return e.reason;
    }
  }
  test::TestSession ts;
  Game g{ts.s};
};

// Names the player file takes for one record meet at one hold; other names
// and a released hold are free.
TEST(TableHoldKey, NamesThatShareARecordShareTheHold) {
  test::TempDir dir;
  const std::string thirty(30, 'X');
  struct Case {
    const char* holder;
    std::string second;
    bool second_gets_in;
  };
  const Case cases[] = {
      {"John Smith", "  JOHN SMITH ", false},
      {"JOHN SMITH", "john smith", false},
      {"Liz", "LIZ", false},  // every letter folds, z too
      {"abcdefghijklm nopqrstuvwxyz", "ABCDEFGHIJKLM NOPQRSTUVWXYZ", false},
      {"[A]", "{A}", true},   // and nothing but letters
      {"JOHN SMITH", "JOHN SMYTH", true},
      {"JOHN SMITH", "JOHN", true},
      // Stored cut to 30, a long name is found by its first 30 characters.
      {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX AND MORE", thirty, false},
      {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX AND MORE", thirty + " AND LESS", false},
  };
  for (const Case& c : cases) {
    TableHold first = other_node(c.holder);
    TableHold second;
    EXPECT_EQ(second.try_take("RATLBONE.TBL", c.second), c.second_gets_in) << c.holder << " / " << c.second;
    EXPECT_EQ(second.held(), c.second_gets_in);
    first.release();
    EXPECT_TRUE(second.try_take("RATLBONE.TBL", c.second)) << "after release: " << c.second;
  }
  // Only locks were taken: the hold file stays empty.
  EXPECT_EQ(dir.read("RATLBONE.TBL"), "");
}

TEST_F(TableHoldTest, AFreeTableIsHeldUntilTheGameEnds) {
  EXPECT_EQ(hold(), -1);
  EXPECT_TRUE(g.table_hold.held());
  TableHold second;
  EXPECT_FALSE(second.try_take("RATLBONE.TBL", "john smith"));
  g.table_hold.release();
  EXPECT_TRUE(second.try_take("RATLBONE.TBL", "john smith"));
}

// Turned away: the library's screen, the session's own reason, and no file
// of the game's read for the player or written.
TEST_F(TableHoldTest, ATableInPlayElsewhereTurnsTheCallerAway) {
  test::write_blank_library(ts.dir, {{kTableHeldScreen, "AT ANOTHER TABLE"}});
  TableHold elsewhere = other_node("John Smith");
  const std::set<std::string> before = files_here();
  EXPECT_EQ(hold(), kTableHeldReason);
  EXPECT_FALSE(g.table_hold.held());
  EXPECT_EQ(ts.s.screen.row_text(1).substr(0, 16), "AT ANOTHER TABLE");
  EXPECT_EQ(files_here(), before);
  EXPECT_EQ(g.player_recno, 0);
}

// A library from before the screen existed: its entry is empty, or the index
// ends before it. The door draws its own text instead.
TEST_F(TableHoldTest, AnOlderLibraryGetsThePlainText) {
  for (int entries : {57, 30}) {
    SCOPED_TRACE(entries);
    test::write_blank_library(ts.dir, {}, entries);
    TableHold elsewhere = other_node("JOHN SMITH");
    EXPECT_EQ(hold(), kTableHeldReason);
    EXPECT_EQ(ts.s.screen.row_text(10).substr(16, 48), "* You are already at the table on another node *");
    EXPECT_EQ(ts.s.screen.row_text(12).substr(20, 39), "Finish your game there, then come back.");
  }
}

// A caller who hangs up while turned away still leaves with that reason, and
// door_exit then saves nothing and writes no bulletin.
TEST_F(TableHoldTest, HangingUpWhileTurnedAwayStillEndsTurnedAway) {
  test::write_blank_library(ts.dir);
  ts.s.cfg.log_setting = "LOG";
  ts.s.cfg.ansi_bulletin = "SCORES.ANS";
  ts.s.cfg.ascii_bulletin = "SCORES.ASC";
  ts.s.d.log_in_line = "IN: JOHN SMITH 12:00 12-22-2026 2400 Color";
  TableHold elsewhere = other_node("JOHN SMITH");
  ts.link.carrier_lost = true;
  const int reason = hold();
  EXPECT_EQ(reason, kTableHeldReason);
  ts.s.d.exit_reason = static_cast<int16_t>(reason);
  door_exit(g);
  EXPECT_FALSE(ts.dir.exists("SCORES.ASC"));
  EXPECT_FALSE(ts.dir.exists("RATLBONE.DAT"));
  const std::string log = ts.dir.read("RATLBONE.LOG");
  EXPECT_NE(log.find(" Already At The Table On Another Node\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace rb
