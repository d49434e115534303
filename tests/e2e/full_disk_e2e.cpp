// A disk that fills up under the door: the node directory is a small tmpfs,
// filled just before the door writes a new player's record, the month's
// results, the bulletins, or SETUP's configuration. Every file is left old or
// new and whole, the sysop is told which file could not be written, and the
// program exits with a status that is not 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "support/small_disk.h"

namespace e2e {
namespace {

constexpr const char* kPlayer = "SAM SYSOP";  // the local session's caller

class FullDisk : public ::testing::Test {
 protected:
  FullDisk() : cfg(node.config()), steps(node, cfg) {
    // The node directory becomes the small disk; the build's files go back in.
    const std::string slb = node.read_file("RATLBONE.SLB"), hps = node.read_file("RATLBONE.HPS");
    disk = std::make_unique<rb::test::SmallDisk>("256k", node.path());
    if (!disk->mounted()) return;
    node.write_file("RATLBONE.SLB", slb);
    node.write_file("RATLBONE.HPS", hps);
    node.write_config(cfg);
  }

  DoorOptions run(std::vector<std::string> args) const {
    DoorOptions o;
    o.args = std::move(args);
    o.dir = node.path();
    o.env = day.env;
    return o;
  }
  // Seven other players: 3,990 bytes, 106 short of the file's first block.
  std::string seven_players(bool with_caller) const {
    std::string dat;
    for (int i = 0; i < 7; ++i) {
      const std::string name = with_caller && i == 0 ? kPlayer : "PLAYER " + std::to_string(i + 1);
      dat += month_player(name, 1000 + 100 * i, day.day, day.date).encode();
    }
    return dat;
  }
  // Every file of the node as it stands, the filler left out.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const char* f : {"RATLBONE.DAT", "RATLBONE.CHP", "RATLBONE.RES", "RATLBONE.CFG", "SCORES.ASC",
                          "SCORES.ANS", "RATLBONE.LOG"})
      if (node.exists(f)) out[f] = node.read_file(f);
    return out;
  }
  // The door runs into the full disk: it says which file, leaves every file
  // as it was, and exits with status 1.
  // `written` are files the session wrote whole before the disk ran out.
  void expect_failure_named(Door& d, const std::string& file, std::map<std::string, std::string> before,
                            const std::vector<std::string>& written = {}) {
    const std::string said = file + " could not be written: No space left on device";
    EXPECT_TRUE(d.wait_for_text(said, 15)) << d.dump();
    EXPECT_EQ(d.wait_exit(10), 1) << d.dump();
    EXPECT_FALSE(d.screen().contains("Comm Port I/O Error")) << d.dump();
    std::map<std::string, std::string> after = files();
    for (const std::string& f : written) {
      before.erase(f);
      after.erase(f);
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(node.dat_size() % rb::kPlayerRecordSize, 0u);
  }

  NodeDir node;
  ConfigLines cfg;
  Steps steps;
  Day day = session_day("@2025-03-14 12:00:00");
  std::unique_ptr<rb::test::SmallDisk> disk;
};

TEST_F(FullDisk, ANewPlayersRecordIsCutBack) {
  RB_NEED_SMALL_DISK(*disk);
  node.write_file("RATLBONE.CHP", unscored_champions(day, static_cast<int16_t>(day.day)).encode());
  node.write_file("RATLBONE.DAT", seven_players(false));
  disk->fill();
  const auto before = files();
  Door d(run({"LOCAL"}));
  ASSERT_TRUE(d.wait_for_text("Press Any Key", 10)) << d.dump();
  ASSERT_TRUE(d.send(" "));
  expect_failure_named(d, "RATLBONE.DAT", before);
  EXPECT_EQ(node.dat_size(), 3990u);
}

TEST_F(FullDisk, TheMonthsResultsLeaveTheMonthOpen) {
  RB_NEED_SMALL_DISK(*disk);
  rb::ChampionRecord february = unscored_champions(day, 20);
  february.last_champ_date = "02-01-2025";
  node.write_file("RATLBONE.CHP", february.encode());
  node.write_file("RATLBONE.DAT", seven_players(false));
  node.write_file("RATLBONE.RES", std::string(rb::kResultRecordSize, 'j'));  // January's results
  disk->fill();
  const auto before = files();
  Door d(run({"LOCAL"}));
  ASSERT_TRUE(d.wait_for_text("Press Any Key", 10)) << d.dump();
  ASSERT_TRUE(d.send(" "));
  expect_failure_named(d, "RATLBONE.RES", before);
}

TEST_F(FullDisk, TheBulletinsAtTheSessionsEndStayTheOldOnes) {
  RB_NEED_SMALL_DISK(*disk);
  node.write_file("RATLBONE.CHP", unscored_champions(day, static_cast<int16_t>(day.day)).encode());
  node.write_file("RATLBONE.DAT", seven_players(true));
  node.write_file("SCORES.ASC", "yesterday's scores\r\n");
  node.write_file("SCORES.ANS", "yesterday's scores\r\n");
  disk->fill();
  const auto before = files();
  Door d(run({"LOCAL"}));
  ASSERT_TRUE(title_to_menu(d, steps)) << d.dump();
  ASSERT_TRUE(steps.to_board(d));
  ASSERT_TRUE(steps.open_menu(d));
  ASSERT_TRUE(d.send("Q"));  // saved with the champions, then the standings
  ASSERT_TRUE(steps.shown(d, 41, 10));
  ASSERT_TRUE(d.send("N"));
  // The record and the champions are rewritten in place; the bulletins
  // need room.
  expect_failure_named(d, node.path() + "/SCORES.ANS", before, {"RATLBONE.DAT", "RATLBONE.CHP"});
}

TEST_F(FullDisk, SetupsSaveExitsWithAnError) {
  RB_NEED_SMALL_DISK(*disk);
  disk->fill();
  const auto before = files();
  Door d(run({"SETUP"}));
  ASSERT_TRUE(d.wait_for_text("The Rusty Anchor BBS", 10)) << d.dump();
  ASSERT_TRUE(d.send("X"));
  ASSERT_TRUE(d.send("\x1b"));
  ASSERT_TRUE(d.wait_for_text("Save configuration file", 5)) << d.dump();
  ASSERT_TRUE(d.send("Y"));
  expect_failure_named(d, "RATLBONE.CFG", before);
}

// The timer's `ratlbone LEAGUE` on a full disk: the sysop hears which file
// could not be written, not a fault of the caller's line.
TEST_F(FullDisk, TheLeagueExchangeNamesTheFileItCouldNotWrite) {
  RB_NEED_SMALL_DISK(*disk);
  DoorOptions key = run({"LEAGUE", "KEY"});
  Door make_key(std::move(key));
  ASSERT_EQ(make_key.wait_exit(10), 0) << make_key.dump();
  std::string hex = make_key.raw();
  ASSERT_EQ(hex.size(), 65u) << hex;
  hex.pop_back();
  node.write_file("roster.txt", "# league 7\nALPHA " + hex + " The Dice Den\n");
  node.write_file("RATLBONE.LGE", "Board ALPHA\nLeague 7\nInbound box-in\nOutbound box-out\nRoster roster.txt\n");
  for (const char* d : {"box-in", "box-out"}) std::filesystem::create_directory(node.file(d));
  node.write_file("RATLBONE.CHP", unscored_champions(day, static_cast<int16_t>(day.day)).encode());
  node.write_file("RATLBONE.DAT", seven_players(false));
  disk->fill();

  Door d(run({"LEAGUE"}));
  EXPECT_EQ(d.wait_exit(30), 2) << d.dump();
  EXPECT_NE(d.stderr_text().find("could not be written: No space left on device"), std::string::npos)
      << d.stderr_text();
  EXPECT_EQ(d.stderr_text().find("Comm Port I/O Error"), std::string::npos) << d.stderr_text();
}

}  // namespace
}  // namespace e2e
