// A month with more players than a 16-bit record number counts, as the door
// meets it: a new caller past 32,767 players reaches the opening menu and is
// stored after them, the bulletins are written, and the next month closes
// this one with every player who scored in its results.
#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"

namespace e2e {
namespace {

using rb::fixed_text;

constexpr size_t kPlayers = 40000;

TEST(BigMonth, ANewCallerPastTheOldLimitReachesTheMenuAndTheMonthCloses) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  NodeDir node;
  ConfigLines cfg = node.config();
  cfg[1] = "Y";  // multi-node: the new player is appended under the exclusive lock
  node.write_config(cfg);
  Steps steps(node, cfg);

  // The month's players, written straight in the file's layout.
  std::string dat;
  dat.reserve(kPlayers * rb::kPlayerRecordSize);
  for (size_t i = 1; i <= kPlayers; ++i)
    dat += month_player("PLAYER " + std::to_string(i), static_cast<int64_t>(i % 3000), 2, "03-02-2027").encode();
  node.write_file("RATLBONE.DAT", dat);
  node.write_file("RATLBONE.CHP", month_champions("03-01-2027", 9).encode());

  // A visit that goes to the board and quits from it (the record saved, the
  // bulletins written), or leaves before playing.
  auto visit = [&](const std::string& when, bool to_board) {
    DoorOptions o;
    o.args = {"LOCAL"};
    o.dir = node.path();
    o.env = clock_from(when);
    Door d(std::move(o));
    if (to_board) {
      EXPECT_TRUE(steps.to_board(d)) << "session at " << when << d.dump();
      EXPECT_TRUE(quit_from_board(d, steps)) << "session at " << when << d.dump();
    } else {
      EXPECT_TRUE(leave_before_playing(d, steps)) << "session at " << when << d.dump();
    }
    EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
  };

  visit("2027-03-09 12:00:00", true);
  ASSERT_EQ(node.dat_size(), (kPlayers + 1) * rb::kPlayerRecordSize);
  const std::vector<rb::PlayerRecord> players = node.players();
  EXPECT_EQ(players.front().player_name, fixed_text("PLAYER 1", 30));
  EXPECT_EQ(players.back().player_name, fixed_text("SAM SYSOP", 30));
  EXPECT_EQ(players.back().played_flags[9], -1);
  EXPECT_EQ(players.back().month_score, rb::to_fixed(500));  // the house's first loan
  // The bulletins rank the month's best: 2,999 dollars, held by every
  // 3,000th player from the 2,999th on, the first of them on top.
  const std::string bulletin = node.read_file("SCORES.ASC");
  EXPECT_NE(bulletin.find("  1.  PLAYER 2999 "), std::string::npos) << bulletin;

  // Back the same day: the same record.
  visit("2027-03-09 15:00:00", false);
  EXPECT_EQ(node.dat_size(), (kPlayers + 1) * rb::kPlayerRecordSize);

  // April closes March: its champion, and every player who scored, the new
  // caller last.
  visit("2027-04-02 09:00:00", false);
  const rb::ChampionRecord c = rb::ChampionRecord::decode(node.read_file("RATLBONE.CHP"));
  EXPECT_EQ(c.last_champ_name, fixed_text("PLAYER 2999", 30));
  const std::string res = node.read_file("RATLBONE.RES");
  ASSERT_EQ(res.size(), (kPlayers + 1 - kPlayers / 3000) * rb::kResultRecordSize);
  EXPECT_EQ(res.substr(res.size() - rb::kResultRecordSize, 30), fixed_text("SAM SYSOP", 30));
  ASSERT_EQ(node.dat_size(), rb::kPlayerRecordSize);
  EXPECT_EQ(node.players()[0].player_name, fixed_text("SAM SYSOP", 30));
}

}  // namespace
}  // namespace e2e
