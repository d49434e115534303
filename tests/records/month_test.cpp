#include "game/player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "game/table.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "records/records_support.h"
#include "support/small_disk.h"
#include "support/test_session.h"

namespace rb {
namespace {

PlayerRecord player(const std::string& name, int64_t dollars, int16_t days_played = 1) {
  PlayerRecord p;
  p.player_name = fixed_text(name, 30);
  p.month_score = to_fixed(dollars);
  p.days_played = days_played;
  p.month_wins = 2;
  p.free_hands = 1;
  return p;
}

struct MonthTest : ::testing::Test {
  MonthTest() { test::write_blank_library(ts.dir); }

  void at(int year, int month, int day) {
    ts.clock.set(year, month, day, 9 * 3600.0);
  }
  // A champion file as a month in progress leaves it.
  ChampionRecord champions(const std::string& last_date, int16_t maint_day) {
    ChampionRecord c;
    c.last_champ_name = fixed_text("OLD CHAMP", 30);
    c.last_champ_score = to_fixed(100);
    c.last_champ_date = last_date;
    c.best_champ_name = fixed_text("BEST EVER", 30);
    c.best_champ_score = to_fixed(2500);
    c.best_champ_date = "06-30-2025";
    for (int d = 1; d <= 31; ++d) c.day_champ_name[d] = fixed_text("Nobody Yet", 30);
    c.maint_day = maint_day;
    return c;
  }
  void write_chp(const ChampionRecord& c) { ts.dir.write("RATLBONE.CHP", c.encode()); }
  ChampionRecord chp() const { return ChampionRecord::decode(ts.dir.read("RATLBONE.CHP")); }
  void write_dat(const std::vector<PlayerRecord>& rs) {
    std::string b;
    for (const auto& r : rs) b += r.encode();
    ts.dir.write("RATLBONE.DAT", b);
  }
  std::vector<ResultRecord> results() const {
    const std::string b = ts.dir.read("RATLBONE.RES");
    EXPECT_EQ(b.size() % kResultRecordSize, 0u);
    std::vector<ResultRecord> out;
    for (size_t i = 0; i + kResultRecordSize <= b.size(); i += kResultRecordSize)
      out.push_back(ResultRecord::decode(std::string_view(b).substr(i, kResultRecordSize)));
    return out;
  }

  test::TestSession ts;
  Game g{ts.s};
};

TEST_F(MonthTest, FirstRunMakesTheChampionFileAndDropsAnOldPlayerFile) {
  at(2026, 12, 22);
  write_dat({player("LEFT OVER", 50)});
  ts.dir.write("RATLBONE.OLD", player("SET ASIDE", 60).encode());
  month_maintenance(g);
  EXPECT_EQ(g.t.today, 22);
  EXPECT_EQ(g.t.day_played, 22);
  EXPECT_FALSE(ts.dir.exists("RATLBONE.DAT"));
  EXPECT_FALSE(ts.dir.exists("RATLBONE.OLD"));
  EXPECT_FALSE(ts.dir.exists("RATLBONE.RES"));
  ASSERT_EQ(ts.dir.read("RATLBONE.CHP").size(), kChampionRecordSize);
  const ChampionRecord c = chp();
  EXPECT_EQ(c.encode(), g.champs.encode());
  EXPECT_EQ(c.last_champ_name, fixed_text("No Champ", 30));
  EXPECT_EQ(c.last_champ_score, 0);
  EXPECT_EQ(c.last_champ_date, "12-01-2026");
  EXPECT_EQ(c.best_champ_name, fixed_text("Nobody", 30));
  EXPECT_EQ(c.best_champ_score, 0);
  EXPECT_EQ(c.best_champ_date, "12-22-2026");
  for (int d = 1; d <= 31; ++d) {
    EXPECT_EQ(c.day_champ_name[d], fixed_text("Nobody Yet", 30)) << d;
    EXPECT_EQ(c.day_champ_recno[d], 0);
    EXPECT_EQ(c.day_champ_score[d], 0);
  }
  EXPECT_EQ(c.maint_day, 22);
  // Slot 0 belongs to no day: its recno, name and score are zero bytes.
  const std::string bytes = ts.dir.read("RATLBONE.CHP");
  EXPECT_EQ(bytes.substr(102, 2), std::string(2, '\0'));
  EXPECT_EQ(bytes.substr(166, 30), std::string(30, '\0'));
  EXPECT_EQ(bytes.substr(1126, 8), std::string(8, '\0'));
}

TEST_F(MonthTest, WithinTheMonthOnlyTheMaintenanceDayMoves) {
  at(2026, 3, 9);
  const ChampionRecord before = champions("03-01-2026", 8);
  write_chp(before);
  write_dat({player("ALICE", 700)});
  const std::string dat = ts.dir.read("RATLBONE.DAT");

  month_maintenance(g);
  ChampionRecord expected = before;
  expected.maint_day = 9;
  EXPECT_EQ(ts.dir.read("RATLBONE.CHP"), expected.encode());
  EXPECT_EQ(g.champs.encode(), expected.encode());
  EXPECT_EQ(ts.dir.read("RATLBONE.DAT"), dat);

  // A second session on the same day reads the file and changes nothing.
  Game second(ts.s);
  month_maintenance(second);
  EXPECT_EQ(ts.dir.read("RATLBONE.CHP"), expected.encode());
  EXPECT_EQ(second.champs.encode(), expected.encode());
}

TEST_F(MonthTest, SameDayOfTheNextMonthWaitsForAnotherDay) {
  write_chp(champions("03-01-2026", 5));
  write_dat({player("ALICE", 700)});
  at(2026, 4, 5);
  month_maintenance(g);
  EXPECT_TRUE(ts.dir.exists("RATLBONE.DAT"));
  EXPECT_FALSE(ts.dir.exists("RATLBONE.RES"));
  EXPECT_EQ(chp().last_champ_date, "03-01-2026");

  at(2026, 4, 6);
  Game next(ts.s);
  month_maintenance(next);
  EXPECT_FALSE(ts.dir.exists("RATLBONE.DAT"));
  EXPECT_EQ(chp().last_champ_date, "04-06-2026");
  EXPECT_EQ(chp().maint_day, 6);
}

TEST_F(MonthTest, RolloverWritesResultsAndChampions) {
  ChampionRecord c = champions("03-01-2026", 31);
  // ALICE (record 1) won days 3 and 12; day 20 was tied.
  c.day_champ_recno[3] = 1;
  c.day_champ_recno[12] = 1;
  c.day_champ_name[3] = c.day_champ_name[12] = fixed_text("ALICE", 30);
  c.day_champ_score[3] = to_fixed(80);
  c.day_champ_recno[7] = 3;
  c.day_champ_name[20] = fixed_text("Player's Tied", 30);
  write_chp(c);
  write_dat({player("ALICE", 1000, 12), player("BOB", 0), player("CAROL", 2500, 9),
             player("DAVE", 2500), player("EVE", -300)});
  ts.dir.write("RATLBONE.HND", "x");
  at(2026, 4, 2);

  month_maintenance(g);

  const auto res = results();
  ASSERT_EQ(res.size(), 3u);  // players with a score above 0, in file order
  EXPECT_EQ(res[0].name, fixed_text("ALICE", 30));
  EXPECT_EQ(res[0].score, to_fixed(1000));
  EXPECT_EQ(res[0].reserved, 0);
  EXPECT_EQ(res[0].days_won, "0312" + std::string(58, ' '));
  EXPECT_EQ(res[0].days_played, 12);
  EXPECT_EQ(res[0].wins, 2);
  EXPECT_EQ(res[0].free_hands, 1);
  EXPECT_EQ(res[1].name, fixed_text("CAROL", 30));
  EXPECT_EQ(res[1].days_won, "07" + std::string(60, ' '));
  EXPECT_EQ(res[2].name, fixed_text("DAVE", 30));
  EXPECT_EQ(res[2].days_won, std::string(62, ' '));

  const ChampionRecord after = chp();
  EXPECT_EQ(after.encode(), g.champs.encode());
  // Of two equal top scores the earlier record wins.
  EXPECT_EQ(after.last_champ_name, fixed_text("CAROL", 30));
  EXPECT_EQ(after.last_champ_score, to_fixed(2500));
  EXPECT_EQ(after.last_champ_date, "04-02-2026");
  // Equal to the all-time best is not better.
  EXPECT_EQ(after.best_champ_name, fixed_text("BEST EVER", 30));
  EXPECT_EQ(after.best_champ_date, "06-30-2025");
  for (int d = 1; d <= 31; ++d) {
    EXPECT_EQ(after.day_champ_recno[d], 0);
    EXPECT_EQ(after.day_champ_name[d], fixed_text("Nobody Yet", 30));
    EXPECT_EQ(after.day_champ_score[d], 0);
  }
  EXPECT_EQ(after.maint_day, 2);
  EXPECT_FALSE(ts.dir.exists("RATLBONE.DAT"));
  EXPECT_FALSE(ts.dir.exists("RATLBONE.OLD"));
  EXPECT_FALSE(ts.dir.exists("RATLBONE.HND"));
}

// A rollover that dies after setting the closing month's players aside, with
// the results written and the champion file still last month's, is done again
// by the next session with the same outcome.
TEST_F(MonthTest, RolloverCutShortIsDoneAgainWithTheSameResults) {
  for (const int16_t multi : {int16_t{0}, int16_t{-1}}) {
    SCOPED_TRACE(multi);
    ts.s.cfg.multi_node = multi;
    ChampionRecord before = champions("03-01-2026", 31);
    before.day_champ_recno[4] = 2;
    before.day_champ_name[4] = fixed_text("CAROL", 30);
    write_chp(before);
    write_dat({player("ALICE", 1000), player("CAROL", 2600, 7), player("BOB", 0)});
    const std::string dat = ts.dir.read("RATLBONE.DAT");
    at(2026, 4, 2);

    Game undisturbed(ts.s);
    month_maintenance(undisturbed);
    const std::string res = ts.dir.read("RATLBONE.RES");
    const std::string chp_after = ts.dir.read("RATLBONE.CHP");
    ASSERT_EQ(chp().last_champ_name, fixed_text("CAROL", 30));
    ASSERT_EQ(res.size(), 2 * kResultRecordSize);

    // What the dying process leaves behind.
    ts.dir.write("RATLBONE.RES", res);
    ts.dir.write("RATLBONE.OLD", dat);
    write_chp(before);
    ASSERT_FALSE(ts.dir.exists("RATLBONE.DAT"));

    Game next(ts.s);
    month_maintenance(next);
    EXPECT_EQ(ts.dir.read("RATLBONE.RES"), res);
    EXPECT_EQ(ts.dir.read("RATLBONE.CHP"), chp_after);
    EXPECT_EQ(next.champs.encode(), chp_after);
    EXPECT_FALSE(ts.dir.exists("RATLBONE.OLD"));
    EXPECT_FALSE(ts.dir.exists("RATLBONE.DAT"));
    EXPECT_FALSE(ts.dir.exists("RATLBONE.TMP"));
  }
}

TEST_F(MonthTest, SetAsidePlayerFileLeftOnARecordedMonthIsRemoved) {
  at(2026, 4, 9);
  write_chp(champions("04-02-2026", 8));
  write_dat({player("ALICE", 700)});
  const std::string dat = ts.dir.read("RATLBONE.DAT");
  ts.dir.write("RATLBONE.OLD", player("MARCH", 900).encode());
  month_maintenance(g);
  EXPECT_FALSE(ts.dir.exists("RATLBONE.OLD"));
  EXPECT_EQ(ts.dir.read("RATLBONE.DAT"), dat);
  EXPECT_EQ(chp().last_champ_name, fixed_text("OLD CHAMP", 30));
  EXPECT_EQ(chp().maint_day, 9);
}

TEST_F(MonthTest, StrictlyHigherScoreBecomesAllTimeChampion) {
  write_chp(champions("03-01-2026", 31));
  write_dat({player("ALICE", 2400), player("CAROL", 2501)});
  ts.dir.write("RATLBONE.RES", std::string(3 * kResultRecordSize, 'z'));  // last month's
  at(2026, 4, 2);
  month_maintenance(g);
  const ChampionRecord after = chp();
  EXPECT_EQ(after.best_champ_name, fixed_text("CAROL", 30));
  EXPECT_EQ(after.best_champ_score, to_fixed(2501));
  EXPECT_EQ(after.best_champ_date, "04-02-2026");
  EXPECT_EQ(results().size(), 2u);
}

TEST_F(MonthTest, MonthWithoutPlayersHasNoChampion) {
  write_chp(champions("03-01-2026", 31));
  at(2026, 4, 2);
  month_maintenance(g);
  const ChampionRecord after = chp();
  EXPECT_EQ(after.last_champ_name, fixed_text("No Champ", 30));
  EXPECT_EQ(after.last_champ_score, 0);
  EXPECT_EQ(after.best_champ_name, fixed_text("BEST EVER", 30));
  EXPECT_TRUE(results().empty());
}

struct ChampionUpdateTest : MonthTest {
  ChampionUpdateTest() {
    at(2026, 3, 9);
    ChampionRecord c = champions("03-01-2026", 9);
    c.day_champ_recno[9] = 4;
    c.day_champ_name[9] = fixed_text("DAVE", 30);
    c.day_champ_score[9] = to_fixed(300);
    write_chp(c);
    g.t.today = g.t.day_played = 9;
    g.player_recno = 2;
    g.player = player("BOB", 1000);
  }
};

TEST_F(ChampionUpdateTest, DayChampionTakenTiedOrKept) {
  struct Case {
    int64_t day_score;
    int16_t recno;
    const char* name;
    int64_t slot_score;
  };
  for (const Case& c : {Case{301, 2, "BOB", 301}, Case{300, 0, "Player's Tied", 300},
                        Case{299, 4, "DAVE", 300}}) {
    ChampionRecord before = chp();
    before.day_champ_recno[9] = 4;
    before.day_champ_name[9] = fixed_text("DAVE", 30);
    before.day_champ_score[9] = to_fixed(300);
    write_chp(before);
    g.player.daily_scores[9] = to_fixed(c.day_score);
    update_champions(g);
    const ChampionRecord after = chp();
    EXPECT_EQ(after.day_champ_recno[9], c.recno) << c.day_score;
    EXPECT_EQ(after.day_champ_name[9], fixed_text(c.name, 30)) << c.day_score;
    EXPECT_EQ(after.day_champ_score[9], to_fixed(c.slot_score)) << c.day_score;
    EXPECT_EQ(after.encode(), g.champs.encode());
  }
}

TEST_F(ChampionUpdateTest, NothingScoredOnAnEmptyDayIsATie) {
  g.t.day_played = 10;  // still "Nobody Yet" with 0
  update_champions(g);
  EXPECT_EQ(chp().day_champ_name[10], fixed_text("Player's Tied", 30));
  EXPECT_EQ(chp().day_champ_recno[10], 0);
}

TEST_F(ChampionUpdateTest, AllTimeChampionOnlyOnAHigherMonthScore) {
  g.player.month_score = to_fixed(2500);  // equal to the best
  update_champions(g);
  EXPECT_EQ(chp().best_champ_name, fixed_text("BEST EVER", 30));
  g.player.month_score = to_fixed(2600);
  update_champions(g);
  EXPECT_EQ(chp().best_champ_name, fixed_text("BOB", 30));
  EXPECT_EQ(chp().best_champ_score, to_fixed(2600));
  EXPECT_EQ(chp().best_champ_date, "03-09-2026");
  // Last month's champion changes only at the rollover.
  EXPECT_EQ(chp().last_champ_name, fixed_text("OLD CHAMP", 30));
}

// The maintenance lock on a multi-node system.
struct MonthLockTest : MonthTest {
  MonthLockTest() {
    ts.s.cfg.multi_node = -1;
    write_chp(champions("03-01-2026", 31));
    write_dat({player("ALICE", 1000)});
    at(2026, 4, 2);
  }
};

TEST_F(MonthLockTest, LockFileIsGoneAfterTheWork) {
  month_maintenance(g);
  EXPECT_FALSE(ts.dir.exists("RATLBONE.TMP"));
  EXPECT_EQ(chp().last_champ_name, fixed_text("ALICE", 30));
}

TEST_F(MonthLockTest, StaleLockFileIsTakenOver) {
  ts.dir.write("RATLBONE.TMP", "Temp File For Multi-Node Maintenance.\r\n");
  month_maintenance(g);
  EXPECT_EQ(chp().last_champ_name, fixed_text("ALICE", 30));
  EXPECT_FALSE(ts.dir.exists("RATLBONE.TMP"));
  EXPECT_DOUBLE_EQ(ts.clock.waited(), 0.0);
}

// A disk too full for the lock file's line: the error names it, and no empty
// lock file is left to stop every later session.
TEST_F(MonthLockTest, AFullDiskLeavesNoLockFileBehind) {
  const std::string chp = ts.dir.read("RATLBONE.CHP"), dat = ts.dir.read("RATLBONE.DAT");
  test::SmallDisk disk("256k", ts.dir.path());
  RB_NEED_SMALL_DISK(disk);
  ASSERT_EQ(::chdir(disk.path().c_str()), 0);  // into the disk mounted over the folder
  ts.dir.write("RATLBONE.CHP", chp);
  ts.dir.write("RATLBONE.DAT", dat);
  disk.fill();
  try {
    month_maintenance(g);
    FAIL() << "the maintenance went on without its lock file";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), 57);
    EXPECT_EQ(e.file(), "RATLBONE.TMP");
  }
  EXPECT_FALSE(ts.dir.exists("RATLBONE.TMP"));
  EXPECT_EQ(ts.dir.read("RATLBONE.CHP"), chp);
  EXPECT_EQ(ts.dir.read("RATLBONE.DAT"), dat);
}

TEST_F(MonthLockTest, HeldLockEndsTheSessionAfterFifteenSeconds) {
  File held = File::create_new("RATLBONE.TMP");
  ASSERT_TRUE(held.try_lock_exclusive());
  held.write_at(0, "Temp File For Multi-Node Maintenance.\r\n");
  try {
    month_maintenance(g);
    FAIL() << "maintenance went on under another node's lock";
  } catch (const SessionEnd& e) {
    EXPECT_EQ(e.reason, 99);
  }
  EXPECT_NEAR(ts.clock.waited(), 15.0, 0.5);
  EXPECT_TRUE(ts.dir.exists("RATLBONE.DAT"));
  EXPECT_EQ(chp().last_champ_date, "03-01-2026");
}

// Two nodes sharing the folder across the month's end. Each node is a
// session with its own clock; what the month leaves (the results, the
// champion file, the new month's player file) must be what one node would
// leave with the same sessions one after the other.
struct Node {
  explicit Node(const Session& base, const std::string& name) {
    s.d = base.d;
    s.cfg = base.cfg;
    s.cfg.multi_node = -1;
    s.d.user_name = name;
  }
  void at(int month, int day, double seconds) { clock.set(2026, month, day, seconds); }
  void start() {
    month_maintenance(g);
    while (!load_player(g)) month_maintenance(g);
    g.t.money = static_cast<int32_t>(fixed_to_dollars(g.player.month_score));
    g.t.day_score = static_cast<int32_t>(fixed_to_dollars(g.player.daily_scores[static_cast<size_t>(g.t.day_played)]));
  }
  // The end-of-hands save with the champions, as a quit with hands left does.
  void save(int32_t money, int32_t day_score) {
    g.t.money = money;
    g.t.day_score = day_score;
    save_player(g);
    update_champions(g);
  }
  FakeClock clock;
  FakeLink link;
  ScriptedConsole console;
  ScriptedRandom random;
  Session s{console, link, clock, random};
  Game g{s};
};

constexpr double kBeforeMidnight = 86400.0 - 30;  // 23:59:30

// A folder with March in progress: two players, BOB the day's champion of
// the 30th.
struct MarchFolder {
  MarchFolder() {
    test::write_blank_library(ts.dir);
    ChampionRecord c;
    c.last_champ_name = fixed_text("OLD CHAMP", 30);
    c.last_champ_date = "03-01-2026";
    c.best_champ_name = fixed_text("BEST EVER", 30);
    c.best_champ_score = to_fixed(2500);
    c.best_champ_date = "06-30-2025";
    for (int d = 1; d <= 31; ++d) c.day_champ_name[d] = fixed_text("Nobody Yet", 30);
    c.day_champ_recno[30] = 2;
    c.day_champ_name[30] = fixed_text("BOB", 30);
    c.day_champ_score[30] = to_fixed(40);
    c.maint_day = 31;
    ts.dir.write("RATLBONE.CHP", c.encode());
    PlayerRecord bob = player("BOB", 300);
    bob.played_flags[30] = -1;
    ts.dir.write("RATLBONE.DAT", player("ALICE", 1000).encode() + bob.encode());
  }
  struct Left {
    std::string res, chp, dat;
  };
  Left left() const { return {ts.dir.read("RATLBONE.RES"), ts.dir.read("RATLBONE.CHP"), ts.dir.read("RATLBONE.DAT")}; }
  test::TestSession ts;
};

// BOB on node 1 plays into March's last minute and saves; CAROL on node 2
// opens April. Node 1's session then ends after the month closed, on a clock
// like node 2's or a minute behind, before or after node 2's session ends:
// it counts in March, as if it had ended before the rollover, and changes
// nothing of April.
TEST(MonthEnd, ASessionLeftInTheClosedMonthCountsInItAndChangesNothingOfTheNewOne) {
  // One node: BOB's session ends in March, then CAROL's begins in April.
  MarchFolder::Left one;
  {
    MarchFolder ref;
    Node bob(ref.ts.s, "BOB"), carol(ref.ts.s, "CAROL");
    bob.at(3, 31, kBeforeMidnight);
    bob.start();
    bob.save(5000, 4700);
    bob.at(3, 31, kBeforeMidnight + 20);
    bob.save(7000, 6700);
    carol.at(4, 1, 30);
    carol.start();
    carol.save(800, 300);
    one = ref.left();
  }
  ASSERT_EQ(one.res.size(), 2 * kResultRecordSize);
  ASSERT_EQ(ChampionRecord::decode(one.chp).last_champ_name, fixed_text("BOB", 30));

  struct Case {
    const char* name;
    double behind;     // node 1's clock behind node 2's, seconds
    bool bob_ends_last;
  } cases[] = {
      {"same clock, node 1 ends first", 0, false},
      {"same clock, node 1 ends last", 0, true},
      {"node 1 a minute behind, ends first", 60, false},
      {"node 1 a minute behind, ends last", 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarchFolder two;
    Node bob(two.ts.s, "BOB"), carol(two.ts.s, "CAROL");
    bob.at(3, 31, kBeforeMidnight);
    bob.start();
    bob.save(5000, 4700);
    carol.at(4, 1, 30);
    carol.start();
    // Node 1's clock: with node 2's, or a minute behind it (still March).
    const double now = 86400.0 + 40 - c.behind;
    if (now >= 86400.0) bob.at(4, 1, now - 86400.0); else bob.at(3, 31, now);
    if (c.bob_ends_last) carol.save(800, 300);
    bob.save(7000, 6700);  // March's, though March is closed; not April's
    if (!c.bob_ends_last) carol.save(800, 300);
    const MarchFolder::Left l = two.left();
    EXPECT_EQ(l.res, one.res);
    EXPECT_EQ(l.dat, one.dat);
    // The champions as one node leaves them; the all-time title carries the
    // date BOB's score was counted on.
    ChampionRecord got = ChampionRecord::decode(l.chp), want = ChampionRecord::decode(one.chp);
    EXPECT_EQ(got.last_champ_name, fixed_text("BOB", 30));
    EXPECT_EQ(got.last_champ_score, to_fixed(7000));
    EXPECT_EQ(got.best_champ_score, to_fixed(7000));
    got.best_champ_date = want.best_champ_date;
    EXPECT_EQ(got.encode(), want.encode());
    // Saved again (a later end-of-hands save, then door_exit's), it is
    // counted once.
    bob.save(7000, 6700);
    EXPECT_EQ(two.left().res, one.res);
  }
}

// Node 1's clock is a minute behind and its caller arrives after node 2 has
// opened April: it plays in April at once, on the day the folder is at, as
// it would on one node after CAROL.
TEST(MonthEnd, ANodeBehindPlaysInTheNewMonthAtOnceInsteadOfClosingItAgain) {
  MarchFolder::Left one;
  {
    MarchFolder ref;
    Node carol(ref.ts.s, "CAROL"), bob(ref.ts.s, "BOB");
    carol.at(4, 1, 30);
    carol.start();
    carol.save(800, 300);
    bob.at(4, 1, 0);
    bob.start();
    bob.save(600, 100);
    one = ref.left();
  }
  MarchFolder two;
  Node carol(two.ts.s, "CAROL"), bob(two.ts.s, "BOB");
  carol.at(4, 1, 30);
  carol.start();
  carol.save(800, 300);
  bob.at(3, 31, 86400.0 - 30);
  bob.start();
  EXPECT_EQ(bob.g.t.today, 1);
  EXPECT_EQ(bob.g.player_recno, 2);
  EXPECT_DOUBLE_EQ(bob.clock.waited(), 0.0);
  bob.save(600, 100);
  const MarchFolder::Left l = two.left();
  EXPECT_EQ(l.res, one.res);
  EXPECT_EQ(l.chp, one.chp);
  EXPECT_EQ(l.dat, one.dat);
  EXPECT_EQ(ResultRecord::decode(l.res).name, fixed_text("ALICE", 30));

  // A node whose clock is still in yesterday leaves the day recorded.
  ChampionRecord c = ChampionRecord::decode(l.chp);
  c.maint_day = 2;
  two.ts.dir.write("RATLBONE.CHP", c.encode());
  Node late(two.ts.s, "ALICE");
  late.at(4, 1, 86400.0 - 10);
  month_maintenance(late.g);
  EXPECT_EQ(ChampionRecord::decode(two.ts.dir.read("RATLBONE.CHP")).maint_day, 2);
}

// A local caller on one node of a multi-node system, on `clock`, in a fresh
// folder with the blank screen library.
struct LocalNode {
  explicit LocalNode(Clock& clock) : s{console, link, clock, random} {
    test::write_blank_library(dir);
    set_identity(s);
    s.d.local_mode = -1;
    s.cfg.multi_node = -1;
  }
  test::TempDir dir;
  FakeLink link;
  ScriptedConsole console;
  ScriptedRandom random;
  Session s;
};

TEST(MonthLockWait, EndsAsSoonAsTheOtherNodeLetsGo) {
  // The other node finishes its maintenance 2.3 seconds into the wait.
  struct ReleasingClock : FakeClock {
    ReleasingClock() : FakeClock(2026, 4, 2, 9 * 3600.0) {}
    bool wait(std::span<pollfd> fds, double seconds) override {
      if (held.is_open() && waited() >= 2.3) {
        remove_file("RATLBONE.TMP");
        held.close();
      }
      return FakeClock::wait(fds, seconds);
    }
    File held;
  } clock;
  LocalNode node(clock);
  test::TempDir& dir = node.dir;
  Session& s = node.s;
  clock.held = File::create_new("RATLBONE.TMP");
  ASSERT_TRUE(clock.held.try_lock_exclusive());
  clock.held.write_at(0, "Temp File For Multi-Node Maintenance.\r\n");
  Game g{s};
  month_maintenance(g);
  EXPECT_GE(clock.waited(), 2.3);
  EXPECT_LT(clock.waited(), 2.4);  // not at the next whole second
  EXPECT_EQ(s.d.lock_retries, 0);
  EXPECT_FALSE(dir.exists("RATLBONE.TMP"));
}

// Nodes that each hold the maintenance lock for ten seconds, one after the
// other, are no stuck node: the wait counts only the time one holder keeps
// it, so it outlasts fifteen seconds in all. The second records the day and
// lets go; the waiting node goes on with the champions it left, without
// doing the day's work again.
TEST(MonthLockWait, CountsOnlyTheTimeOneHolderKeepsTheLock) {
  struct HandOverClock : FakeClock {
    HandOverClock() : FakeClock(2026, 4, 2, 9 * 3600.0) {}
    static File take() {
      File f = File::create_new("RATLBONE.TMP");
      EXPECT_TRUE(f.try_lock_exclusive());
      f.write_at(0, "Temp File For Multi-Node Maintenance.\r\n");
      return f;
    }
    bool wait(std::span<pollfd> fds, double seconds) override {
      if (stage == 0 && waited() >= 10) {
        remove_file("RATLBONE.TMP");
        held = take();  // the next node, at once
        stage = 1;
      } else if (stage == 1 && waited() >= 20) {
        ChampionRecord c = ChampionRecord::decode(read_file("RATLBONE.CHP"));
        c.maint_day = 2;
        c.best_champ_name = fixed_text("SET BY THE OTHER NODE", 30);
        write_file_atomic("RATLBONE.CHP", c.encode());
        remove_file("RATLBONE.TMP");
        held.close();
        stage = 2;
      }
      return FakeClock::wait(fds, seconds);
    }
    File held;
    int stage = 0;
  } clock;
  LocalNode node(clock);
  test::TempDir& dir = node.dir;
  Session& s = node.s;
  ChampionRecord c;
  c.last_champ_date = "04-01-2026";
  c.maint_day = 1;
  dir.write("RATLBONE.CHP", c.encode());
  clock.held = HandOverClock::take();
  Game g{s};
  month_maintenance(g);
  EXPECT_GE(clock.waited(), 20.0);
  EXPECT_EQ(g.champs.best_champ_name, fixed_text("SET BY THE OTHER NODE", 30));
  EXPECT_EQ(g.champs.maint_day, 2);
  EXPECT_FALSE(dir.exists("RATLBONE.TMP"));
}

}  // namespace
}  // namespace rb
