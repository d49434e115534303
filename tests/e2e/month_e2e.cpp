// The month on a clock set by libfaketime: the champion file made on the
// first run, the days of a month, and the rollover that closes it on the
// first session of a new month whose day differs from the last maintenance
// day. Each session is a short LOCAL visit that leaves from the opening menu,
// which still runs the maintenance and loads the player.
#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"

namespace e2e {
namespace {

using rb::fixed_text;
using rb::to_fixed;

const std::string kSysop = "SAM SYSOP";  // the player of a LOCAL session

class Month : public ::testing::Test {
 protected:
  Month() : cfg(node.config()), steps(node, cfg) { node.write_config(cfg); }

  void SetUp() override {
    RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  }

  // One LOCAL session at `when`, leaving before playing.
  void visit(const std::string& when) {
    DoorOptions o;
    o.args = {"LOCAL"};
    o.dir = node.path();
    o.env = clock_from(when);
    Door d(std::move(o));
    ASSERT_TRUE(leave_before_playing(d, steps)) << "session at " << when;
    EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
  }

  rb::ChampionRecord champions() const {
    const std::string b = node.read_file("RATLBONE.CHP");
    EXPECT_EQ(b.size(), rb::kChampionRecordSize);
    return b.size() >= rb::kChampionRecordSize ? rb::ChampionRecord::decode(b) : rb::ChampionRecord{};
  }

  std::vector<rb::ResultRecord> results() const {
    const std::string b = node.read_file("RATLBONE.RES");
    EXPECT_EQ(b.size() % rb::kResultRecordSize, 0u);
    std::vector<rb::ResultRecord> out;
    for (size_t off = 0; off + rb::kResultRecordSize <= b.size(); off += rb::kResultRecordSize)
      out.push_back(rb::ResultRecord::decode(std::string_view(b).substr(off, rb::kResultRecordSize)));
    return out;
  }

  // The words the champion file keeps for nobody are zero.
  static void expect_reserved_zero(const std::string& chp) {
    ASSERT_EQ(chp.size(), rb::kChampionRecordSize);
    for (size_t off : {0, 1, 2, 3, 52, 53, 1382, 1383, 1386, 1387, 1388, 1389})
      EXPECT_EQ(chp[off], '\0') << "byte " << off;
  }

  static void expect_days_cleared(const rb::ChampionRecord& c) {
    for (size_t d = 1; d <= 31; ++d) {
      EXPECT_EQ(c.day_champ_recno[d], 0) << "day " << d;
      EXPECT_EQ(c.day_champ_name[d], fixed_text("Nobody Yet", 30)) << "day " << d;
      EXPECT_EQ(c.day_champ_score[d], 0) << "day " << d;
    }
  }

  std::vector<std::string> out_reasons() const {
    std::vector<std::string> r;
    auto log = node.log_lines();
    for (size_t i = 2; i < log.size(); i += 3) r.push_back(log[i].size() > 11 ? log[i].substr(11) : log[i]);
    EXPECT_EQ(log.size() % 3, 0u) << node.read_file("RATLBONE.LOG");
    return r;
  }

  NodeDir node;
  ConfigLines cfg;
  Steps steps;
};

// The first run finds no champion file: last month's player file goes, a new
// champion file appears, and no results are written. A second session that
// day changes nothing; the first session of the next day records the day.
TEST_F(Month, FirstRunStartsTheChampionsAndTheDaysFollow) {
  node.write_file("RATLBONE.DAT", month_player("OLD TIMER", 900, 20, "02-20-2027").encode() +
                                      month_player("LATE COMER", 300, 27, "02-27-2027").encode());
  visit("2027-03-05 12:00:00");

  const std::string chp = node.read_file("RATLBONE.CHP");
  expect_reserved_zero(chp);
  rb::ChampionRecord c = champions();
  EXPECT_EQ(c.last_champ_name, fixed_text("No Champ", 30));
  EXPECT_EQ(c.last_champ_score, 0);
  EXPECT_EQ(c.last_champ_date, "03-01-2027");
  EXPECT_EQ(c.best_champ_name, fixed_text("Nobody", 30));
  EXPECT_EQ(c.best_champ_score, 0);
  EXPECT_EQ(c.best_champ_date, "03-05-2027");
  expect_days_cleared(c);
  EXPECT_EQ(c.maint_day, 5);
  EXPECT_FALSE(node.exists("RATLBONE.RES"));

  // The old players are gone; the session's player is the file's only record.
  ASSERT_EQ(node.dat_size(), rb::kPlayerRecordSize);
  const rb::PlayerRecord p = node.players()[0];
  EXPECT_EQ(p.player_name, fixed_text(kSysop, 30));
  EXPECT_EQ(p.days_played, 1);
  EXPECT_EQ(p.played_flags[5], -1);
  EXPECT_EQ(p.month_score, 0);
  EXPECT_EQ(p.last_played, "03-05-2027");

  // Later the same day: the champion file and the player file stay as they are.
  const std::string dat = node.read_file("RATLBONE.DAT");
  visit("2027-03-05 18:30:00");
  EXPECT_EQ(node.read_file("RATLBONE.CHP"), chp);
  EXPECT_EQ(node.read_file("RATLBONE.DAT"), dat);

  // The next day only the maintenance day moves on; the month goes on in
  // the same player file.
  visit("2027-03-06 09:00:00");
  std::string want = chp;
  want[1384] = 6;
  EXPECT_EQ(node.read_file("RATLBONE.CHP"), want);
  EXPECT_FALSE(node.exists("RATLBONE.RES"));
  ASSERT_EQ(node.players().size(), 1u);
  EXPECT_EQ(node.players()[0].days_played, 2);
  EXPECT_EQ(node.players()[0].played_flags[6], -1);

  EXPECT_EQ(out_reasons(), std::vector<std::string>(3, "Quit Before Playing"));
}

// The all-time best before March closes, and who holds it afterwards.
struct ClosingMonth {
  int64_t best_before;
  const char* best_after;
  int64_t best_after_score;
  const char* best_after_date;
};

class MonthRollover : public Month {
 protected:
  // March as the last session of the month left it, on the 5th: five
  // players, champions on some days, a hands file.
  void seed(const ClosingMonth& m) {
    rb::ChampionRecord c = month_champions("03-01-2027", 5);
    c.best_champ_score = to_fixed(m.best_before);
    set_day_champion(c, 3, 3, "CAPTAIN CRAB", 700);
    set_day_champion(c, 7, 1, "ANNA", 400);
    set_day_champion(c, 9, 2, "BOB", 50);
    set_day_champion(c, 12, 3, "CAPTAIN CRAB", 900);
    set_day_champion(c, 20, 0, "Player's Tied", 100);
    node.write_file("RATLBONE.CHP", c.encode());

    std::string dat;
    auto add = [&](const std::string& name, int64_t money, int16_t days, int16_t wins, int16_t free) {
      rb::PlayerRecord p = month_player(name, money, 5, "03-05-2027");
      p.days_played = days;
      p.month_wins = wins;
      p.free_hands = free;
      dat += p.encode();
    };
    add("ANNA", 1200, 4, 2, 1);
    add("BOB", 0, 2, 0, 0);  // scored nothing: no result
    add("CAPTAIN CRAB", 3000, 9, 5, 3);
    add("DORA", 3000, 7, 1, 0);  // the same top score, later in the file
    add("ED", 800, 1, 0, 2);
    node.write_file("RATLBONE.DAT", dat);
    node.write_file("RATLBONE.HND", "hands\r\n");
  }

  // A session on the 5th of April, then one on the 6th.
  void close_march(const ClosingMonth& m);
};

void MonthRollover::close_march(const ClosingMonth& m) {
  seed(m);
  const std::string march_chp = node.read_file("RATLBONE.CHP");
  const std::string march_dat = node.read_file("RATLBONE.DAT");

  // 5 April: the maintenance already ran on a 5th, so March goes on.
  visit("2027-04-05 10:00:00");
  EXPECT_FALSE(node.exists("RATLBONE.RES"));
  EXPECT_EQ(node.read_file("RATLBONE.CHP"), march_chp);
  ASSERT_EQ(node.dat_size(), 6 * rb::kPlayerRecordSize);
  EXPECT_EQ(node.read_file("RATLBONE.DAT").substr(0, march_dat.size()), march_dat);
  EXPECT_EQ(node.players()[5].player_name, fixed_text(kSysop, 30)) << "April's first caller joins March's file";
  EXPECT_TRUE(node.exists("RATLBONE.HND"));

  // 6 April: March closes.
  visit("2027-04-06 10:00:00");

  // Every player above 0, in file order, with the days they were champion.
  struct Want {
    const char* name;
    int64_t score;
    const char* days_won;
    int16_t days, wins, free;
  };
  const std::vector<Want> want = {{"ANNA", 1200, "07", 4, 2, 1},
                                  {"CAPTAIN CRAB", 3000, "0312", 9, 5, 3},
                                  {"DORA", 3000, "", 7, 1, 0},
                                  {"ED", 800, "", 1, 0, 2}};
  const auto res = results();
  ASSERT_EQ(res.size(), want.size()) << "players above 0, April's caller with nothing not among them";
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(res[i].name, fixed_text(want[i].name, 30));
    EXPECT_EQ(res[i].score, to_fixed(want[i].score));
    EXPECT_EQ(res[i].reserved, 0);
    EXPECT_EQ(res[i].days_won, fixed_text(want[i].days_won, 62));
    EXPECT_EQ(res[i].days_played, want[i].days);
    EXPECT_EQ(res[i].wins, want[i].wins);
    EXPECT_EQ(res[i].free_hands, want[i].free);
  }

  const std::string chp = node.read_file("RATLBONE.CHP");
  expect_reserved_zero(chp);
  const rb::ChampionRecord c = champions();
  // Of the two equal top scores the earlier record is last month's champion.
  EXPECT_EQ(c.last_champ_name, fixed_text("CAPTAIN CRAB", 30));
  EXPECT_EQ(c.last_champ_score, to_fixed(3000));
  EXPECT_EQ(c.last_champ_date, "04-06-2027");
  EXPECT_EQ(c.best_champ_name, fixed_text(m.best_after, 30));
  EXPECT_EQ(c.best_champ_score, to_fixed(m.best_after_score));
  EXPECT_EQ(c.best_champ_date, m.best_after_date);
  expect_days_cleared(c);
  EXPECT_EQ(c.maint_day, 6);

  // March's file is gone; April's starts with this session's player.
  ASSERT_EQ(node.dat_size(), rb::kPlayerRecordSize);
  const rb::PlayerRecord p = node.players()[0];
  EXPECT_EQ(p.player_name, fixed_text(kSysop, 30));
  EXPECT_EQ(p.days_played, 1);
  EXPECT_EQ(p.played_flags[6], -1);
  EXPECT_EQ(p.played_flags[5], 0);
  EXPECT_EQ(p.month_score, 0);
  EXPECT_EQ(p.last_played, "04-06-2027");
  EXPECT_FALSE(node.exists("RATLBONE.HND"));
  EXPECT_EQ(out_reasons(), std::vector<std::string>(2, "Quit Before Playing"));
}

// Equal to the all-time best: the old champion keeps the title.
TEST_F(MonthRollover, EqualToTheBestKeepsTheAllTimeChampion) {
  close_march({3000, "GRAND OLD SALT", 3000, "07-01-2026"});
}

// One dollar below it: last month's champion takes it.
TEST_F(MonthRollover, AboveTheBestTakesTheAllTimeTitle) {
  close_march({2999, "CAPTAIN CRAB", 3000, "04-06-2027"});
}

}  // namespace
}  // namespace e2e
