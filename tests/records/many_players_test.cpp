// A month with more players than a 16-bit record number counts: the new
// caller past 32,767 is found, saved and made the day's champion, and the
// month closes with his days won, his results and the bulletins right.
#include <gtest/gtest.h>

#include "game/player.h"
#include "records/records_support.h"
#include "records/standings.h"
#include "support/test_session.h"

namespace rb {
namespace {

constexpr int kPlayers = 40000;

struct ManyPlayersTest : ::testing::Test {
  ManyPlayersTest() {
    test::write_blank_library(ts.dir);
    ts.clock.set(2026, 3, 9, 12 * 3600.0);
    ts.s.cfg.multi_node = -1;
    ts.s.cfg.hands_per_day = 3;
    ts.s.cfg.ascii_bulletin = "SCORES.ASC";
    ts.s.cfg.ansi_bulletin = "SCORES.ANS";

    // The month's players written straight in the file's layout.
    std::string dat;
    dat.reserve(static_cast<size_t>(kPlayers) * kPlayerRecordSize);
    for (int i = 1; i <= kPlayers; ++i) {
      PlayerRecord p;
      p.player_name = fixed_text("PLAYER " + std::to_string(i), 30);
      p.month_score = to_fixed(i % 1000);
      p.days_played = 1;
      for (int d = 1; d <= 31; ++d) p.hands_allowed[d] = 3;
      p.played_flags[3] = -1;
      p.last_played = "03-03-2026";
      dat += p.encode();
    }
    ts.dir.write("RATLBONE.DAT", dat);

    ChampionRecord c;
    c.last_champ_name = fixed_text("OLD CHAMP", 30);
    c.last_champ_date = "03-01-2026";
    c.best_champ_name = fixed_text("BEST EVER", 30);
    c.best_champ_score = to_fixed(2500);
    for (int d = 1; d <= 31; ++d) c.day_champ_name[d] = fixed_text("Nobody Yet", 30);
    // Day 3's champion has a number the 16-bit word holds.
    c.day_champ_recno[3] = 5;
    c.day_champ_name[3] = fixed_text("PLAYER 5", 30);
    c.day_champ_score[3] = to_fixed(40);
    c.maint_day = 9;
    ts.dir.write("RATLBONE.CHP", c.encode());
  }

  ChampionRecord chp() const { return ChampionRecord::decode(ts.dir.read("RATLBONE.CHP")); }

  test::TestSession ts;
};

TEST_F(ManyPlayersTest, ACallerPastTheSixteenBitNumbersPlaysAndTheMonthClosesWithHim) {
  ts.s.d.user_name = "late comer";
  {
    Game g(ts.s);
    month_maintenance(g);
    ASSERT_TRUE(load_player(g));
    EXPECT_EQ(g.player_recno, kPlayers + 1);
    EXPECT_EQ(g.t.new_player, -1);
    // A winning day: saved into his own record, champion of the day.
    g.t.money = 5000;
    g.t.day_score = 700;
    save_player(g);
    update_champions(g);
  }
  const std::string dat = ts.dir.read("RATLBONE.DAT");
  ASSERT_EQ(dat.size(), (kPlayers + 1) * kPlayerRecordSize);
  const PlayerRecord stored = PlayerRecord::decode(std::string_view(dat).substr(kPlayers * kPlayerRecordSize));
  EXPECT_EQ(stored.player_name, fixed_text("late comer", 30));
  EXPECT_EQ(stored.month_score, to_fixed(5000));
  EXPECT_EQ(PlayerRecord::decode(dat).player_name, fixed_text("PLAYER 1", 30));  // nobody else moved
  const ChampionRecord c = chp();
  EXPECT_EQ(c.day_champ_name[9], fixed_text("late comer", 30));
  EXPECT_EQ(c.day_champ_score[9], to_fixed(700));
  EXPECT_NE(c.day_champ_recno[9], 0);  // a single champion, not a tie
  EXPECT_EQ(c.best_champ_name, fixed_text("late comer", 30));

  // Back the same day: the same record, not a new one.
  {
    Game g(ts.s);
    month_maintenance(g);
    ASSERT_TRUE(load_player(g));
    EXPECT_EQ(g.player_recno, kPlayers + 1);
    EXPECT_EQ(g.t.new_player, 0);
  }
  EXPECT_EQ(ts.dir.read("RATLBONE.DAT").size(), (kPlayers + 1) * kPlayerRecordSize);

  // The bulletins rank him first of the month.
  write_bulletins(ts.s);
  const std::string bulletin = ts.dir.read("SCORES.ASC");
  const size_t first = bulletin.find(" 1.  ");
  ASSERT_NE(first, std::string::npos) << bulletin;
  EXPECT_EQ(bulletin.compare(first + 5, 10, "late comer"), 0) << bulletin;

  // April: the month closes with him as its champion and his day in the results.
  ts.clock.set(2026, 4, 2, 9 * 3600.0);
  ts.s.d.user_name = "APRIL FOOL";
  Game g(ts.s);
  month_maintenance(g);
  const ChampionRecord closed = chp();
  EXPECT_EQ(closed.last_champ_name, fixed_text("late comer", 30));
  EXPECT_EQ(closed.last_champ_score, to_fixed(5000));
  const std::string res = ts.dir.read("RATLBONE.RES");
  ASSERT_EQ(res.size() % kResultRecordSize, 0u);
  int with_days = 0;
  for (size_t off = 0; off < res.size(); off += kResultRecordSize) {
    const ResultRecord r = ResultRecord::decode(std::string_view(res).substr(off, kResultRecordSize));
    if (r.days_won == fixed_text("", 62)) continue;
    ++with_days;
    if (r.name == fixed_text("late comer", 30)) EXPECT_EQ(r.days_won, fixed_text("09", 62));
    else EXPECT_EQ(r.name, fixed_text("PLAYER 5", 30)) << r.days_won;
    if (r.name == fixed_text("PLAYER 5", 30)) EXPECT_EQ(r.days_won, fixed_text("03", 62));
  }
  EXPECT_EQ(with_days, 2);
  // Every player who scored is in the results, the last one too.
  EXPECT_EQ(res.size() / kResultRecordSize, static_cast<size_t>(kPlayers - kPlayers / 1000 + 1));
  EXPECT_EQ(ResultRecord::decode(std::string_view(res).substr(res.size() - kResultRecordSize)).name,
            fixed_text("late comer", 30));
  ASSERT_TRUE(load_player(g));
  EXPECT_EQ(g.player_recno, 1);
}

}  // namespace
}  // namespace rb
