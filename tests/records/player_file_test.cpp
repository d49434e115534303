/*
 * Drives load_player and save_player against RATLBONE.DAT in the test directory and checks both
 * the Game in memory and the bytes on disk. The fixture puts clock and Game on day 22; a test
 * seeds the file through write_dat or leaves it missing, then load_player finds or appends the
 * caller's record and sets player_recno. save_player later writes to that same record, so a save
 * has effect only after a load in the same Game. The helpers read the file anew at each check,
 * which keeps what was stored apart from what is merely in memory.
 */
#include "game/player.h"

#include <gtest/gtest.h>

#include "support/test_session.h"

namespace rb {
namespace {

struct PlayerFileTest : ::testing::Test {
  PlayerFileTest() {
    ts.clock.set(2026, 12, 22, 12 * 3600.0);
    ts.s.cfg.hands_per_day = 3;
    ts.s.d.user_name = "JOHN SMITH";
    // Both day numbers equal the clock's day, so slot 22 of the day arrays and the date 12-22-2026
    // speak of the same day.
    g.t.today = g.t.day_played = 22;
  }

  // A returning player with nothing played: three hands allowed on days 1 to 31, last seen on the
  // 20th. Slots are indexed by day of the month, so slot 0 is no day and is left alone.
  static PlayerRecord stored(const std::string& name, int16_t days_played = 1) {
    PlayerRecord p;
    p.player_name = fixed_text(name, 30);
    for (int d = 1; d <= 31; ++d) p.hands_allowed[d] = 3;
    p.days_played = days_played;
    p.last_played = "12-20-2026";
    return p;
  }
  // Replaces the whole file. A tail adds raw bytes behind the last record, for a file that is not
  // a whole number of records.
  void write_dat(const std::vector<PlayerRecord>& rs, const std::string& tail = "") {
    std::string b;
    for (const auto& r : rs) b += r.encode();
    ts.dir.write("RATLBONE.DAT", b + tail);
  }
  std::string dat() const { return ts.dir.read("RATLBONE.DAT"); }
  // Records count from 1, so record n starts at byte (n - 1) * kPlayerRecordSize. Past the end,
  // substr or decode throws.
  PlayerRecord record(int n) const {
    return PlayerRecord::decode(dat().substr((n - 1) * kPlayerRecordSize, kPlayerRecordSize));
  }

  // Must stay ahead of g: members are built in declaration order, and g is constructed from ts.s.
  test::TestSession ts;
  Game g{ts.s};
};

TEST_F(PlayerFileTest, NewCallerInMissingFileIsRecordOneOpenedForToday) {
  load_player(g);
  EXPECT_EQ(g.player_recno, 1);
  EXPECT_NE(g.t.new_player, 0);
  EXPECT_NE(g.hands_left_today, 0);
  ASSERT_EQ(dat().size(), kPlayerRecordSize);
  const PlayerRecord p = record(1);
  // Equal bytes without a save_player call: the load itself has written the new record.
  EXPECT_EQ(p.encode(), g.player.encode());
  EXPECT_EQ(p.player_name, fixed_text("JOHN SMITH", 30));
  EXPECT_EQ(p.days_played, 1);
  EXPECT_EQ(p.played_flags[22], -1);
  EXPECT_EQ(p.last_played, "12-22-2026");
  EXPECT_EQ(p.month_score, 0);
  EXPECT_EQ(p.hands_allowed[0], 0);
  for (int d = 1; d <= 31; ++d) EXPECT_EQ(p.hands_allowed[d], 3) << d;
  // Days 1..21 are missed, 23..31 ahead; today is played now.
  EXPECT_EQ(g.missed_days, 21);
  EXPECT_EQ(g.ahead_days, 9);
}

TEST_F(PlayerFileTest, FindsTheFirstRecordByNameIgnoringCaseAndBlanks) {
  write_dat({stored("ALICE"), stored("  john smith"), stored("JOHN SMITH")});
  ts.s.d.user_name = "John Smith ";
  load_player(g);
  EXPECT_EQ(g.player_recno, 2);
  EXPECT_EQ(g.t.new_player, 0);
  // The first session of the day is counted and written at once.
  EXPECT_EQ(record(2).days_played, 2);
  EXPECT_EQ(record(2).played_flags[22], -1);
  // A match keeps the stored spelling, leading blanks included.
  EXPECT_EQ(record(2).player_name, fixed_text("  john smith", 30));
  EXPECT_EQ(dat().size(), 3 * kPlayerRecordSize);
}

TEST_F(PlayerFileTest, NewPlayerOverwritesAPartialTrailingRecord) {
  // The 100 bytes are less than one record, so only ALICE counts and the new record starts on top
  // of them.
  write_dat({stored("ALICE")}, std::string(100, 'x'));
  load_player(g);
  EXPECT_EQ(g.player_recno, 2);
  EXPECT_EQ(dat().size(), 2 * kPlayerRecordSize);
  EXPECT_EQ(record(2).player_name, fixed_text("JOHN SMITH", 30));
}

TEST_F(PlayerFileTest, LongNameFindsItsRecordNextTime) {
  const std::string name = "BARTHOLOMEW MONTGOMERY-FITZWILLIAM III";  // 38 characters
  ts.s.d.user_name = name;
  load_player(g);
  EXPECT_EQ(record(1).player_name, name.substr(0, 30));

  // A second Game has nothing in memory from the first, so it must find the cut name in the file.
  // Comparing all 38 characters would miss it and append a duplicate.
  Game again(ts.s);
  again.t.today = again.t.day_played = 22;
  load_player(again);
  EXPECT_EQ(again.player_recno, 1);
  EXPECT_EQ(again.t.new_player, 0);
  EXPECT_EQ(dat().size(), kPlayerRecordSize);
}

TEST_F(PlayerFileTest, ReturningOnTheSameDay) {
  // Today's flag is already -1, so days_played stays 4. One hand of three leaves some to play;
  // three of three leave none.
  PlayerRecord p = stored("JOHN SMITH", 4);
  p.played_flags[22] = -1;
  p.hands_played[22] = 1;
  p.last_played = "12-22-2026";
  write_dat({p});
  load_player(g);
  EXPECT_NE(g.hands_left_today, 0);
  EXPECT_EQ(g.player.days_played, 4);

  p.hands_played[22] = 3;
  write_dat({p});
  Game used_up(ts.s);
  used_up.t.today = used_up.t.day_played = 22;
  load_player(used_up);
  EXPECT_EQ(used_up.hands_left_today, 0);
  EXPECT_EQ(dat(), p.encode());
}

// Today was played to the end earlier in the month as a day ahead: it is not
// counted again, and the reset of the extra days stays in memory until the
// next save.
TEST_F(PlayerFileTest, DayUsedUpAsAPlayAheadDay) {
  PlayerRecord p = stored("JOHN SMITH", 5);
  p.played_flags[22] = -1;
  p.hands_played[22] = 3;
  p.extra_days_used = 2;
  write_dat({p});
  load_player(g);
  EXPECT_EQ(g.hands_left_today, 0);
  EXPECT_EQ(g.player.extra_days_used, 0);
  EXPECT_EQ(g.player.last_played, "12-22-2026");
  EXPECT_EQ(g.player.days_played, 5);
  EXPECT_EQ(dat(), p.encode());
}

TEST_F(PlayerFileTest, MissedAndAheadDays) {
  // Day 22 with flag 5: days 1 to 21 and today make 22 missed, days 23 to 31 make 9 ahead. With
  // flag 0, today is left out of both counts.
  struct Case {
    int day;
    int16_t today_flag;  // as the file holds it before the load
    int missed, ahead;
  };
  // A flag the editor set to another non-zero value counts today as missed;
  // on the last day of the month nothing lies ahead.
  for (const Case& c : {Case{22, 5, 22, 9}, Case{31, 0, 30, 0}, Case{1, 0, 0, 30}}) {
    PlayerRecord p = stored("JOHN SMITH");
    p.played_flags[c.day] = c.today_flag;
    write_dat({p});
    Game h(ts.s);
    h.t.today = h.t.day_played = static_cast<int16_t>(c.day);
    ts.clock.set(2026, 12, c.day, 12 * 3600.0);
    load_player(h);
    EXPECT_EQ(h.missed_days, c.missed) << c.day;
    EXPECT_EQ(h.ahead_days, c.ahead) << c.day;
  }
}

TEST_F(PlayerFileTest, SaveStoresTheTableAndSaturatesSixteenBitFields) {
  load_player(g);
  g.t.money = 1500;
  g.t.day_score = 275;
  // Too large for the 16-bit field. A plain cast would wrap 40000 to -25536, turning a debt into a
  // credit.
  g.t.loans_total = 40000;
  g.t.day_losses = -50000;
  save_player(g);
  PlayerRecord p = record(1);
  EXPECT_EQ(p.month_score, 1500 * kFixedScale);
  EXPECT_EQ(p.daily_scores[22], 275 * kFixedScale);
  EXPECT_EQ(p.loans, 32767);
  EXPECT_EQ(p.daily_losses[22], -32768);
  // The load counted the day; saving does not count it again.
  EXPECT_EQ(p.days_played, 1);

  g.t.loans_total = 1000;
  g.t.day_losses = 70000;
  save_player(g);
  p = record(1);
  EXPECT_EQ(p.loans, 1000);
  EXPECT_EQ(p.daily_losses[22], 32767);
}

TEST_F(PlayerFileTest, SaveBeforeLoadWritesNothing) {
  g.t.money = 100;
  save_player(g);
  EXPECT_FALSE(ts.dir.exists("RATLBONE.DAT"));
}

TEST_F(PlayerFileTest, SaveWritesOnlyItsOwnRecord) {
  write_dat({stored("ALICE"), stored("JOHN SMITH"), stored("CAROL")});
  load_player(g);
  // Taken after the load, which rewrites record 2 itself, so any later difference comes from the
  // save.
  const std::string before = dat();
  g.t.money = 900;
  save_player(g);
  const std::string after = dat();
  EXPECT_EQ(after.substr(0, kPlayerRecordSize), before.substr(0, kPlayerRecordSize));
  EXPECT_EQ(after.substr(2 * kPlayerRecordSize), before.substr(2 * kPlayerRecordSize));
  EXPECT_EQ(record(2).month_score, 900 * kFixedScale);
}

}  // namespace
}  // namespace rb
