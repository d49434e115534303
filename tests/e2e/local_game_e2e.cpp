// The sysop plays at the node: `ratlbone LOCAL` with the console on pipes,
// read through a terminal emulator, from the title to the standings, and the
// player file, the bulletins and the activity log it leaves behind.
#include <time.h>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/game_view.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"

namespace e2e {
namespace {

// Drives two door sessions over one node folder and compares what the terminal shows with what the
// game leaves on disk. The fixture writes the configuration once, and both sessions take their
// environment from the same Day, so they fall on one date. The first session plays a single hand,
// and the money it should end with is carried in money_after to the checks of the standings, the
// player record and the second session. The order matters: the second session needs the record the
// first one saved.
Day fixed_day() { return session_day("@2025-03-14 12:00:00"); }

class LocalGame : public ::testing::Test {
 protected:
  LocalGame() : cfg(node.config()), steps(node, cfg) { node.write_config(cfg); }

  DoorOptions local() const {
    DoorOptions o;
    o.args = {"LOCAL"};
    o.dir = node.path();
    o.env = day.env;
    return o;
  }

  // Declaration order is initialization order: cfg is built from node, and steps from both, so
  // node must stay first and steps after cfg.
  NodeDir node;
  ConfigLines cfg;
  Steps steps;
  Day day = fixed_day();
};

TEST_F(LocalGame, PlaysAHandQuitsAndComesBackTheSameDay) {
  long money_after = 0;
  {
    Door d(local());
    ASSERT_TRUE(d.wait_for_text("Press Any Key"));
    Terminal& t = d.screen();
    EXPECT_TRUE(t.contains(steps.lib.signature(1, steps.macros))) << d.dump();
    // The sysop's status lines.
    EXPECT_EQ(t.text_at(24, 2, 11), "Baud: Local") << d.dump();
    EXPECT_NE(t.row_text(24).find("Rattle-Bones 1.3"), std::string::npos) << d.dump();
    EXPECT_EQ(t.text_at(24, 64, 6), "KeyBrd");
    EXPECT_EQ(t.text_at(24, 72, 5), "Time:");
    EXPECT_EQ(t.text_at(24, 77, 3), " 98");
    EXPECT_EQ(t.text_at(25, 2, 27), "User: [SAM SYSOP *********]");
    EXPECT_EQ(t.text_at(25, 31, 11), "[F1]=TimeUp");
    EXPECT_EQ(t.cell(25, 2).fg, 0);
    EXPECT_EQ(t.cell(25, 2).bg, 7);

    ASSERT_TRUE(d.send(" "));
    ASSERT_TRUE(steps.shown(d, 25));
    ASSERT_TRUE(d.send("1"));
    ASSERT_TRUE(d.wait_for([&] { return number_at(t, 8, 62) == 500; }, 5, "the new player's $500"));
    ASSERT_TRUE(steps.shown(d, 27));
    // Mismatches are gathered into one string, so a single failure names every misplaced label
    // instead of stopping at the first.
    std::string missing;
    for (const SpotLabel& s : kSpotLabels)
      if (t.text_at(s.row, s.col, static_cast<int>(std::string(s.text).size())) != s.text)
        missing += std::string(" \"") + s.text + "\"";
    EXPECT_TRUE(missing.empty()) << "labels not where the cursor lights them:" << missing << "\n" << d.dump();
    EXPECT_EQ(t.cell(8, 62).fg, 14);

    // 10 on "4" (under the cursor at the start), 20 on "ODD".
    ASSERT_TRUE(steps.bet(d, "10", 3, 1));
    // Seven moves take the cursor from spot 1 to spot 8, each one confirmed before the next key is
    // sent.
    for (int spot = 2; spot <= 8; ++spot) ASSERT_TRUE(steps.move(d, '2', spot));
    EXPECT_EQ(t.cell(3, 10).fg, 14) << "the spot left behind goes back to yellow";
    ASSERT_TRUE(steps.bet(d, "20", 20, 4));

    ASSERT_TRUE(d.send(" "));
    ASSERT_TRUE(d.wait_for([&] { return t.text_at(16, 60, 2) == " 4"; }, 5, "the hand countdown"));
    auto dice = read_dice(t);
    ASSERT_TRUE(dice) << d.dump();
    // The roll is not known beforehand, so the expected result is computed from the dice on
    // screen, with 10 on spot 1 and 20 on spot 8. A delta of -30, for example, makes the next wait
    // look for 470.
    Settlement want = settle({{1, 10}, {8, 20}}, *dice);
    ASSERT_TRUE(d.wait_for([&] { return number_at(t, 8, 62) == 500 + want.delta(); }, 5, "the settled money"))
        << "dice " << (*dice)[0] << (*dice)[1] << (*dice)[2];
    EXPECT_EQ(number_at(t, 11, 67), want.wins) << d.dump();
    EXPECT_EQ(number_at(t, 12, 67), want.losses) << d.dump();
    EXPECT_EQ(t.cell(19, 60).fg, 15);
    EXPECT_EQ(t.cell(19, 60).bg, 1);
    money_after = 500 + want.delta();

    ASSERT_TRUE(steps.open_menu(d));
    EXPECT_EQ(t.text_at(13, 23, 1), "4") << "hands left\n" << d.dump();
    ASSERT_TRUE(d.send("Q"));
    ASSERT_TRUE(steps.shown(d, 41));
    ASSERT_TRUE(d.send("Y"));
    ASSERT_TRUE(d.wait_for([&] { return t.text_at(10, 8, 9) == "SAM SYSOP"; }, 5, "the standings row"));
    EXPECT_NE(t.row_text(10).find(with_commas(money_after)), std::string::npos) << d.dump();
    ASSERT_TRUE(d.wait_for_text("Press Any Key"));
    ASSERT_TRUE(d.send(" "));
    EXPECT_EQ(d.wait_exit(), 0);
    EXPECT_NE(t.last_screen().find("Closing the Wildcat Door and Returning to The Rusty Anchor BBS"),
              std::string::npos)
        << t.last_screen();
  }

  ASSERT_EQ(node.dat_size(), rb::kPlayerRecordSize);
  rb::PlayerRecord p = node.players().at(0);
  EXPECT_EQ(p.player_name, rb::fixed_text("SAM SYSOP", 30));
  // The record keeps money in fixed point, so whole dollars are scaled before comparing.
  EXPECT_EQ(p.month_score, money_after * rb::kFixedScale);
  EXPECT_EQ(p.days_played, 1);
  // The per-day arrays are indexed directly by day of the month, and a played day is stored as -1,
  // not 1.
  EXPECT_EQ(p.played_flags[static_cast<size_t>(day.day)], -1);
  EXPECT_EQ(p.hands_played[static_cast<size_t>(day.day)], 1);
  EXPECT_EQ(p.hands_allowed[static_cast<size_t>(day.day)], 5);
  EXPECT_EQ(p.loans, 500);
  EXPECT_EQ(p.last_played, day.date);
  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
  EXPECT_EQ(log[0], std::string(58, '='));
  EXPECT_EQ(log[1].substr(0, 14), "IN: SAM SYSOP ");
  // Positions 14 to 19, between the name and the date, are left out of the comparison.
  EXPECT_EQ(log[1].substr(20), day.date + " Local Color");
  EXPECT_EQ(log[2].substr(0, 5), "OUT: ");
  EXPECT_EQ(log[2].substr(10), " Normal Exit");
  EXPECT_NE(node.read_file("SCORES.ASC").find("SAM SYSOP"), std::string::npos);
  EXPECT_NE(node.read_file("SCORES.ANS").find("SAM SYSOP"), std::string::npos);

  // Back the same day: the record is found, the money and the hands kept.
  {
    Door d(local());
    ASSERT_TRUE(steps.to_board(d));
    ASSERT_TRUE(d.wait_for([&] { return number_at(d.screen(), 8, 62) == money_after; }, 5, "the saved money"));
    ASSERT_TRUE(steps.open_menu(d));
    EXPECT_EQ(d.screen().text_at(13, 23, 1), "4") << "hands left\n" << d.dump();
    ASSERT_TRUE(d.send("Q"));
    ASSERT_TRUE(steps.shown(d, 41));
    // Answering N ends the session without the standings and the closing key press that follow Y.
    ASSERT_TRUE(d.send("N"));
    EXPECT_EQ(d.wait_exit(), 0);
  }
  // Still one record long: the returning player was matched, not appended as a second record.
  ASSERT_EQ(node.dat_size(), rb::kPlayerRecordSize);
  p = node.players().at(0);
  EXPECT_EQ(p.days_played, 1);
  EXPECT_EQ(p.loans, 500);
  EXPECT_EQ(p.month_score, money_after * rb::kFixedScale);
  // Three log lines for each of the two sessions.
  EXPECT_EQ(node.log_lines().size(), 6u);
}

}  // namespace
}  // namespace e2e
