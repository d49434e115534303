#include "game/table.h"

#include <gtest/gtest.h>

#include <string>

#include "game/board.h"
#include "game/game_fixture.h"
#include "platform/errors.h"
#include "records/records.h"
#include "game/door_exit.h"

namespace rb::test {
namespace {

TEST(TableAllowance, TodaysHandsUsedUpLetInOnlyForAnExtraDay) {
  struct Case {
    const char* name;
    bool hands_left;
    int16_t used, extra_days, missed, ahead, play_ahead_day;
    int mode;  // -1: refused
  } cases[] = {
      {"hands left today", true, 5, 2, 0, 0, 31, 0},
      {"missed days", false, 1, 2, 3, 0, 31, 1},
      {"days ahead from the play-ahead day", false, 0, 2, 0, 4, 22, 2},
      {"days ahead before the play-ahead day", false, 0, 2, 0, 4, 23, -1},
      {"missed days come first", false, 0, 2, 2, 4, 1, 1},
      {"no extra days left today", false, 2, 2, 3, 4, 1, -1},
      {"extra days switched off", false, 0, 0, 3, 4, 1, -1},
      {"nothing left to play", false, 0, 2, 0, 0, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFixture f;
    f.g.hands_left_today = c.hands_left ? -1 : 0;
    f.g.player.extra_days_used = c.used;
    f.s.cfg.extra_days = c.extra_days;
    f.g.missed_days = c.missed;
    f.g.ahead_days = c.ahead;
    f.s.cfg.play_ahead_day = c.play_ahead_day;
    int reason = -1;
    try {
      check_allowance(f.g);
    } catch (const SessionEnd& e) {
      reason = e.reason;
    }
    if (c.mode < 0) {
      EXPECT_EQ(reason, 2);
      EXPECT_EQ(f.s.d.exit_reason, 2);
      EXPECT_EQ(f.screens(), std::vector<int>{44});
      EXPECT_GE(f.clock.waited(), 5);
    } else {
      EXPECT_EQ(reason, -1);
      EXPECT_EQ(f.g.extra_day_mode, c.mode);
      EXPECT_TRUE(f.screens().empty());
    }
  }
}

TEST(TableCommands, LowerCaseCommandsAndArrowKeys) {
  GameFixture f;
  f.returning_player(1000, 40, 0);
  // The caller's Up arrow arrives as three ordinary keys and moves nothing;
  // "6" moves, "b" bets on the spot under the cursor, "c" clears.
  f.link.keys("\x1b[A6b25\r");
  EXPECT_EQ(f.run(Step::CommandLoop), -1);
  EXPECT_EQ(f.g.t.cursor_spot, 10);
  EXPECT_EQ(f.g.t.stakes[10], 25);
  EXPECT_EQ(f.screens(), (std::vector<int>{54, 55}));

  f.link.keys("c");
  EXPECT_EQ(f.run(Step::CommandLoop), -1);
  EXPECT_EQ(f.g.t.stakes[10], 0);
  EXPECT_EQ(f.g.t.cursor_spot, 10) << "clearing leaves the cursor";
}

TEST(TableCommands, HelpInYellowThenTheBoardAgain) {
  GameFixture f;
  f.returning_player(600, 40, 3);
  f.dir.write("RATLBONE.HPS", "Three dice\r\n");
  f.g.t.stakes[2] = 5;
  f.s.d.clock_shown = -1;
  f.link.keys("hx");
  EXPECT_EQ(f.run(Step::CommandLoop), -1);
  EXPECT_EQ(f.screens(), (std::vector<int>{18, 20, 27}));
  EXPECT_NE(f.link.sent.find("\x1b[1;33m\x1b[4;1HThree dice"), std::string::npos);
  EXPECT_EQ(f.g.t.stakes[2], 5);
  EXPECT_EQ(f.text_at(8, 62, 3), "600");
}

TEST(TableCommands, AfterAChatTheBoardComesBackWithTheStakes) {
  GameFixture f;
  f.returning_player(2500, 40, 3);
  f.g.t.stakes[4] = 75;
  f.g.t.stake_total = 75;
  f.g.t.cursor_spot = 4;
  f.s.d.chat_done = -1;  // the sysop's chat has just ended
  EXPECT_EQ(f.run(Step::CommandLoop), -1);
  EXPECT_EQ(f.screens(), std::vector<int>{27});
  EXPECT_EQ(f.text_at(8, 62, 5), "2,500");
  EXPECT_EQ(f.g.t.stakes[4], 75);
  EXPECT_EQ(f.g.t.stake_total, 75);
  EXPECT_EQ(f.g.t.cursor_spot, 4);
  EXPECT_FALSE(f.g.t.redraw_board);
  EXPECT_EQ(f.s.screen.row_text(9).find('$'), std::string::npos) << "amounts reappear only as they change";
}

TEST(TableStart, AFreshTableOnTheSameDay) {
  GameFixture f;
  f.returning_player(800, 40, 5);
  f.g.t.stakes[7] = 10;
  f.g.t.stake_total = 10;
  f.g.t.cursor_spot = 25;
  f.g.t.day_losses = 90;
  f.g.t.bets_valid = 0;
  EXPECT_EQ(f.run(Step::StartTable), -1);
  EXPECT_EQ(f.g.t.stakes[7], 0);
  EXPECT_EQ(f.g.t.stake_total, 0);
  EXPECT_EQ(f.g.t.cursor_spot, 1);
  EXPECT_EQ(f.g.t.day_losses, 0);
  EXPECT_TRUE(f.g.t.bets_valid);
  EXPECT_EQ(f.random.seeds, 1);
  EXPECT_EQ(f.screens(), std::vector<int>{27});
  EXPECT_EQ(f.text_at(8, 62, 3), "800");
}

TEST(TableCycle, TenThousandMenusDoNotGrowTheStack) {
  GameFixture f;
  f.returning_player(1000, 40, 12);
  std::string keys;
  for (int i = 0; i < 10000; ++i) keys += "DC";
  f.link.keys(keys, 0);
  EXPECT_EQ(f.run(Step::CommandLoop), -1);
  EXPECT_TRUE(f.link.script_empty());
  EXPECT_LT(f.link.highest_frame - f.link.lowest_frame, 16u * 1024);
}

std::string config(const char* hands, const char* extra, const char* ahead) {
  std::string text;
  for (int i = 1; i <= 11; ++i) text += (i == 3 ? "0" : "x") + std::string("\r\n");
  return text + hands + "\r\n" + extra + "\r\n" + ahead + "\r\n";
}

// Runs a whole session from after the door's start; the reason it ended with,
// or -1 when the script ran out at the table.
int play_session(Game& g) {
  try {
    play(g);
  } catch (const ScriptDone&) {
    return -1;
  } catch (const SessionEnd& e) {
    return e.reason;
  }
}

// The session ends as the door ends it, and its process with it (the table
// hold goes); the caller's next session is read afresh.
void end_session(GameFixture& f) {
  door_exit(f.g);
  f.g.table_hold.release();
  f.link.sent.clear();
}

TEST(TablePlay, ANewPlayersFirstSessionReachesTheBoard) {
  GameFixture f;
  f.dir.write("RATLBONE.CFG", config(" 3 ", "40", "0"));
  f.s.d.door_phase = 1;
  f.s.d.clock_shown = -1;
  f.link.keys("1");
  EXPECT_EQ(play_session(f.g), -1);
  EXPECT_EQ(f.s.d.door_phase, 2);
  EXPECT_FALSE(f.s.d.clock_shown);
  EXPECT_EQ(f.s.cfg.hands_per_day, 3);
  EXPECT_EQ(f.s.cfg.extra_days, 1);
  EXPECT_EQ(f.s.cfg.play_ahead_day, 31);
  EXPECT_EQ(f.g.play_ahead_saved, 31);
  EXPECT_EQ(f.g.t.hand_countdown, 3);
  EXPECT_EQ(f.g.t.money, 500);
  EXPECT_EQ(f.g.t.loans_total, 500);
  EXPECT_EQ(f.g.player_recno, 1);
  EXPECT_EQ(f.g.player.hands_allowed[22], 3);
  EXPECT_EQ(f.screens(), (std::vector<int>{25, 27}));
  EXPECT_TRUE(f.dir.exists("RATLBONE.CHP"));
}

TEST(TablePlay, ComingBackWithTodaysHandsUsedUp) {
  GameFixture f;
  f.dir.write("RATLBONE.CFG", config("1", "0", "31"));
  // The first session plays its one hand and quits.
  f.push_roll(2, 3, 4);
  f.link.keys("1 QN");
  EXPECT_EQ(play_session(f.g), 4);
  end_session(f);
  EXPECT_EQ(PlayerRecord::decode(f.dir.read("RATLBONE.DAT")).hands_played[22], 1);

  // Later the same day: no extra days are configured, so the door says so.
  Game again(f.s);
  f.link.keys("1");
  EXPECT_EQ(play_session(again), 2);
  EXPECT_EQ(f.s.d.exit_reason, 2);
  EXPECT_EQ(f.screens(), (std::vector<int>{25, 44}));
}

// A caller back on a day already begun sees the hands that day has left
// counted down, not a fresh day's worth (the table closes when they are
// gone, whatever the panel said).
TEST(TablePlay, ComingBackTheSameDayCountsDownTheHandsLeft) {
  GameFixture f;
  f.dir.write("RATLBONE.CFG", config("3", "0", "31"));
  f.push_roll(2, 3, 4);
  f.link.keys("1 DQN");
  EXPECT_EQ(play_session(f.g), 4);
  end_session(f);

  Game again(f.s);
  f.push_roll(2, 3, 4);
  f.link.keys("1 ");
  EXPECT_EQ(play_session(again), -1);
  EXPECT_EQ(again.player.hands_played[22], 2);
  EXPECT_EQ(again.t.hand_countdown, 1);
  EXPECT_EQ(f.text_at(16, 60, 2), " 1") << "one hand is left, as the end-of-hands menu says";
}

// A caller who leaves at the menu the first time (or hangs up there) has a
// record with no money and no loan: the next session's first table is still
// the house's first loan, given unasked, not a bankruptcy.
TEST(TablePlay, AFirstSessionLeftAtTheMenuLeavesTheFirstLoanUnasked) {
  GameFixture f;
  f.dir.write("RATLBONE.CFG", config("5", "0", "31"));
  f.link.keys("4Y");
  EXPECT_EQ(play_session(f.g), 3);
  end_session(f);
  const PlayerRecord left = PlayerRecord::decode(f.dir.read("RATLBONE.DAT"));
  EXPECT_EQ(left.month_score, 0);
  EXPECT_EQ(left.loans, 0);

  Game again(f.s);
  f.link.keys("1");
  EXPECT_EQ(play_session(again), -1);
  EXPECT_EQ(again.t.money, 500);
  EXPECT_EQ(again.t.loans_total, 500);
  EXPECT_NE(f.link.sent.find("Ah! New Blood"), std::string::npos);
  EXPECT_EQ(f.link.sent.find("Bankrupted"), std::string::npos);
}

TEST(TablePlay, AMonthlyScoreBeyondThirtyTwoBitsIsARunTimeError) {
  GameFixture f;
  f.dir.write("RATLBONE.CFG", config("5", "0", "31"));
  PlayerRecord p;
  p.player_name = fixed_text("Test Player", 30);
  for (auto& h : p.hands_allowed) h = 5;
  p.month_score = to_fixed(3000000000LL);
  // Today's maintenance has run, so the player file is kept.
  ChampionRecord c;
  c.maint_day = 22;
  c.last_champ_date = fixed_text("12-01-2026", 10);
  f.dir.write("RATLBONE.CHP", c.encode());
  f.dir.write("RATLBONE.DAT", p.encode());
  f.link.keys("1");
  try {
    play(f.g);
    ADD_FAILURE() << "played";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), kOutOfRange);
  }
}

TEST(TableValues, ScoresBeyondThirtyTwoBitsCannotBeLoaded) {
  EXPECT_EQ(table_dollars(to_fixed(2147483647)), 2147483647);
  EXPECT_EQ(table_dollars(to_fixed(-2147483648LL)), -2147483647 - 1);
  for (int64_t dollars : {2147483648LL, -2147483649LL, 922337203685477LL}) {
    try {
      table_dollars(to_fixed(dollars));
      ADD_FAILURE() << dollars << " loaded";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), kOutOfRange);
    }
  }
}

}  // namespace
}  // namespace rb::test
