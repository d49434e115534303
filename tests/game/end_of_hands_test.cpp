#include "game/end_of_hands.h"

#include <gtest/gtest.h>

#include <string>

#include "game/game_fixture.h"
#include "records/records.h"

namespace rb::test {
namespace {

PlayerRecord stored_player(const GameFixture& f) {
  return PlayerRecord::decode(f.dir.read("RATLBONE.DAT").substr(0, kPlayerRecordSize));
}

// A champion file whose day champion any score beats, to see whether the
// champions were updated.
void beatable_champions(GameFixture& f) {
  ChampionRecord c;
  c.day_champ_score[22] = -1;
  c.maint_day = 22;
  f.dir.write("RATLBONE.CHP", c.encode());
}

bool champions_updated(const GameFixture& f) {
  return ChampionRecord::decode(f.dir.read("RATLBONE.CHP")).day_champ_score[22] != -1;
}

TEST(EndOfHandsMenu, WithHandsLeftContinueOrPlayAFreshTable) {
  GameFixture f;
  f.returning_player(1000, 40, 12);
  f.g.t.stakes[3] = 50;
  f.g.t.stake_total = 50;
  // "D" shows the hands left; "C" goes back to the same table.
  f.link.keys("Dc");
  EXPECT_EQ(f.run(Step::CommandLoop), -1);
  // (The board drawn again covers it; the caller received it.)
  EXPECT_NE(f.link.sent.find("\x1b[13;23H28"), std::string::npos);
  EXPECT_EQ(f.g.t.stakes[3], 50);
  EXPECT_EQ(f.g.t.stake_total, 50);
  EXPECT_FALSE(f.g.t.redraw_board);
  EXPECT_EQ(f.screens(), (std::vector<int>{39, 27}));
  EXPECT_EQ(stored_player(f).month_score, 0) << "going back saves nothing";

  // "P" saves and starts a table with no stakes on the same day.
  f.g.t.money = 1234;
  f.link.keys("dxP");
  EXPECT_EQ(f.run(Step::CommandLoop), -1);
  EXPECT_EQ(f.g.t.stake_total, 0);
  EXPECT_EQ(f.g.t.stakes[3], 0);
  EXPECT_EQ(f.g.t.day_played, 22);
  EXPECT_EQ(f.screens(), (std::vector<int>{39, 27, 39, 27}));
  EXPECT_EQ(stored_player(f).month_score, to_fixed(1234));
}

TEST(EndOfHandsMenu, QuitWithHandsLeftSavesAndUpdatesTheChampions) {
  GameFixture f;
  f.returning_player(1000, 40, 12);
  beatable_champions(f);
  f.link.keys("DQN");
  EXPECT_EQ(f.run(Step::CommandLoop), 4);
  EXPECT_EQ(stored_player(f).month_score, to_fixed(1000));
  EXPECT_TRUE(champions_updated(f));
  EXPECT_EQ(f.screens(), (std::vector<int>{39, 41}));
}

TEST(EndOfHandsMenu, NoHandsLeftQuitOrContinue) {
  {
    GameFixture f;
    f.returning_player(1000, 40, 40);
    beatable_champions(f);
    f.link.keys("PQN");  // "P" is no choice here
    EXPECT_EQ(f.run(Step::EndOfHandsMenu), 4);
    EXPECT_FALSE(champions_updated(f));
    EXPECT_EQ(f.screens(), (std::vector<int>{42, 41}));
  }
  {
    // No missed days and before the play-ahead day: nothing to continue with.
    GameFixture f;
    f.returning_player(1000, 40, 40);
    f.g.missed_days = 0;
    beatable_champions(f);
    f.link.keys("CN");
    EXPECT_EQ(f.run(Step::EndOfHandsMenu), 4);
    EXPECT_TRUE(champions_updated(f));
    EXPECT_EQ(stored_player(f).month_score, to_fixed(1000));
    EXPECT_EQ(f.screens(), (std::vector<int>{42, 41}));
  }
}

TEST(EndOfHandsMenu, MorePlayedThanAllowedCountsAsUsedUp) {
  // An edited record may allow fewer hands than were played: the day is over
  // rather than open for ever.
  GameFixture f;
  f.returning_player(1000, 30, 35);
  f.link.keys("D");
  EXPECT_EQ(f.run(Step::StartTable), -1);
  EXPECT_EQ(f.screens(), (std::vector<int>{27, 42}));
}

// Mark the calendar sent beside day 23 (today is the 22nd of December 2026,
// which starts on a Tuesday), before the quit cleared the screen.
std::string mark_of_23rd(const GameFixture& f) {
  const std::string& out = f.link.sent;
  size_t at = out.find("\x1b[10;31H23");
  if (at == std::string::npos) return "";
  at += 10;
  while (at < out.size() && out[at] == '\x1b') at = out.find('m', at) + 1;
  return out.substr(at, 1);
}

TEST(EndOfHandsExtraDay, WhenADayIsOfferedAndWhichDays) {
  struct Case {
    const char* name;
    int16_t missed, ahead, play_ahead_day, extra_days, started, used, mode;
    const char* keys;
    std::vector<int> screens;
    const char* mark_23rd;  // "" when no calendar
  } cases[] = {
      {"missed days are offered first", 3, 5, 20, 2, 0, 0, 0, "YN", {43, 53, 30, 31, 41}, "u"},
      {"days ahead from the play-ahead day", 0, 5, 20, 2, 0, 0, 0, "YN", {43, 53, 30, 31, 41}, "o"},
      {"before the play-ahead day", 0, 5, 23, 2, 0, 0, 0, "", {41}, ""},
      {"the offer refused", 3, 5, 31, 2, 0, 0, 0, "N", {43, 41}, ""},
      {"this session's extra days used up", 3, 5, 31, 2, 2, 2, 0, "", {41}, ""},
      {"extra days used earlier today", 3, 5, 31, 2, 0, 2, 0, "", {41}, ""},
      {"let in for missed days", 3, 0, 31, 2, 0, 0, 1, "N", {53, 30, 31, 41}, "u"},
      {"let in for days ahead", 0, 5, 20, 2, 0, 0, 2, "N", {53, 30, 31, 41}, "o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFixture f;
    f.returning_player(1000, 40, 40);
    f.g.missed_days = c.missed;
    f.g.ahead_days = c.ahead;
    f.s.cfg.play_ahead_day = c.play_ahead_day;
    f.g.play_ahead_saved = c.play_ahead_day;
    f.s.cfg.extra_days = c.extra_days;
    f.g.extra_days_started = c.started;
    f.g.player.extra_days_used = c.used;
    f.g.extra_day_mode = c.mode;
    f.link.keys(std::string(c.keys) + "N");  // then no standings
    EXPECT_EQ(f.run(Step::StartExtraDay), 4);
    EXPECT_EQ(f.screens(), c.screens);
    // Where no extra day can be had the caller is told so before the
    // standings question; a refusal is the caller's own and needs no word.
    const bool none_open = c.screens == std::vector<int>{41};
    EXPECT_EQ(f.link.sent.find("No extra day is open") != std::string::npos, none_open);
    if (*c.mark_23rd) {
      EXPECT_EQ(mark_of_23rd(f), c.mark_23rd);
    }
  }
}

TEST(EndOfHandsExtraDay, TwoExtraDaysPlayedThenTheThirdEndsTheSession) {
  GameFixture f;
  f.returning_player(1000, 40, 40);
  f.s.cfg.extra_days = 2;
  PlayerRecord& p = f.g.player;
  p.hands_allowed[5] = 1;
  p.hands_allowed[6] = 2;
  p.played_flags[6] = -1;  // started on an earlier day, one hand left
  p.hands_played[6] = 1;
  p.daily_scores[6] = to_fixed(70);
  const int16_t days_before = p.days_played;
  const int16_t missed_before = f.g.missed_days;
  f.g.t.day_score = 333;
  f.g.t.hand_countdown = 0;

  f.push_roll(1, 1, 2);  // day 5: 100 on "4" pays 5,000
  f.push_roll(3, 4, 6);  // day 6: no stakes
  f.link.keys("CYY5\r" "B100\r " "CYY6\r " "CN");
  EXPECT_EQ(f.run(Step::StartTable), 4);

  EXPECT_EQ(f.screens(), (std::vector<int>{27, 42, 43, 53, 30, 31, 32, 27, 54, 55, 57, 42, 43, 53, 30, 31, 32, 27,
                                           57, 42, 41}));
  EXPECT_EQ(f.g.extra_days_started, 2);
  EXPECT_EQ(p.extra_days_used, 2);
  EXPECT_EQ(f.g.missed_days, missed_before - 2);
  EXPECT_EQ(p.days_played, days_before + 1) << "day 6 was started before";
  EXPECT_EQ(f.g.t.day_played, 6);
  // Each extra day counts down its own hands: day 6 had one left.
  EXPECT_EQ(f.g.t.hand_countdown, 0);

  const PlayerRecord stored = stored_player(f);
  EXPECT_EQ(stored.played_flags[5], -1);
  EXPECT_EQ(stored.hands_played[5], 1);
  EXPECT_EQ(stored.hands_played[6], 2);
  EXPECT_EQ(stored.daily_scores[5], to_fixed(5000)) << "winnings go to the day being played";
  EXPECT_EQ(stored.daily_scores[6], to_fixed(70));
  EXPECT_EQ(stored.daily_scores[22], to_fixed(333));
  EXPECT_EQ(stored.month_score, to_fixed(6000));
  EXPECT_EQ(stored.extra_days_used, 2);
}

}  // namespace
}  // namespace rb::test
