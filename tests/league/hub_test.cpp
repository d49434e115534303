#include "league/hub.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "league/bulletin_age.h"
#include "league/league_support.h"
#include "league/table.h"
#include "support/small_disk.h"

namespace rb::league::test {
namespace {

// The hub ALPHA between BETA and GAMMA.
struct HubAndTwo : ::testing::Test {
  League lg{{{"ALPHA", "The Dice Den"}, {"BETA", "Bones Alley"}, {"GAMMA", "Snake Eyes BBS"}}};
  Board& alpha = lg.at("ALPHA");
  Board& beta = lg.at("BETA");
  Board& gamma = lg.at("GAMMA");
  HubAndTwo() {
    lg.write_settings(alpha, "Hub yes\nOutbound ../BETA/in\nOutbound ../GAMMA/in\n");
    lg.write_settings(beta, "Outbound ../ALPHA/in\n");
    lg.write_settings(gamma, "Outbound ../ALPHA/in\n");
    lg.session(beta, "ANN LEE", 1500);
  }
  Table table(const Board& b) { return read_table(b.dir + "/RATLBONE.LGT"); }
};

TEST_F(HubAndTwo, AFullOutboundKeepsThePacketInTheHubsInboundUntilThereIsRoom) {
  rb::test::SmallDisk disk("64k", gamma.in());
  RB_NEED_SMALL_DISK(disk);
  ASSERT_EQ(lg.exchange(beta), 0);
  const std::vector<std::string> waiting = files_in(alpha.in());
  ASSERT_EQ(waiting.size(), 1u);
  disk.fill();
  // The hub's run stops at Gamma's full folder and takes nothing.
  EXPECT_EQ(lg.exchange(alpha), 2);
  EXPECT_EQ(files_in(alpha.in()), waiting);
  EXPECT_EQ(table(alpha).taken.count("BETA"), 0u);
  // With room again, the next run passes it on to both; Beta knows its own.
  disk.free_bytes(32 * 1024);
  EXPECT_EQ(lg.exchange(alpha), 0);
  EXPECT_TRUE(files_in(alpha.in()).empty());
  EXPECT_EQ(table(alpha).taken.count("BETA"), 1u);
  EXPECT_EQ(lg.exchange(gamma), 0);
  EXPECT_EQ(lg.exchange(beta), 0);
  EXPECT_EQ(table(gamma).taken.at("BETA"), table(alpha).taken.at("BETA"));
  EXPECT_FALSE(fs::exists(beta.in() + "/bad"));
  EXPECT_FALSE(fs::exists(gamma.in() + "/bad"));
  EXPECT_EQ(gamma.read("LEAGUE.ASC"), alpha.read("LEAGUE.ASC"));
}

// Sets a file's modification time, seconds and nanoseconds.
void stamp(const std::string& path, time_t sec, long nsec) {
  const struct timespec t[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

TEST_F(HubAndTwo, TheBulletinsAreBehindATableNoOlderThanThem) {
  ASSERT_EQ(lg.exchange(alpha), 0);
  InBoard here(alpha);
  Session& s = alpha.s;
  EXPECT_FALSE(bulletins_behind(s));  // just written, after the table
  struct Case {
    long table, asc, ans;  // nanoseconds past one second; -1: no file
    bool behind;
  };
  for (const Case& c : {Case{5, 9, 9, false}, Case{9, 5, 9, true}, Case{9, 9, 5, true},
                        Case{7, 7, 8, true},  // one clock tick on a coarse file system
                        Case{5, 9, -1, true}}) {
    stamp(kTableFile, 1000, c.table);
    stamp("LEAGUE.ASC", 1000, c.asc);
    if (c.ans < 0) fs::remove("LEAGUE.ANS");
    else {
      std::ofstream("LEAGUE.ANS", std::ios::app).flush();
      stamp("LEAGUE.ANS", 1000, c.ans);
    }
    EXPECT_EQ(bulletins_behind(s), c.behind) << c.table << " " << c.asc << " " << c.ans;
  }
  // A board that writes no bulletins has none behind.
  s.cfg.ascii_bulletin.clear();
  EXPECT_FALSE(bulletins_behind(s));
}

}  // namespace
}  // namespace rb::league::test
