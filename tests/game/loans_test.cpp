#include "game/loans.h"

#include <gtest/gtest.h>

#include <string>

#include "game/board.h"
#include "game/game_fixture.h"

namespace rb::test {
namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(LoanNewBlood, FirstTableOfANewPlayerStartsOnTheHousesMoney) {
  GameFixture f;
  f.load_record();
  ASSERT_TRUE(f.g.t.new_player);
  EXPECT_EQ(f.run(Step::StartTable), -1);
  EXPECT_EQ(f.g.t.money, 500);
  EXPECT_EQ(f.g.t.loans_total, 500);
  EXPECT_FALSE(f.g.t.new_player);
  // The message comes before the board, asked nothing, and the board shows
  // the new bankroll.
  const std::string& out = f.link.sent;
  const size_t blood = out.find("\x1b[19;45HAh! New Blood. The House");
  ASSERT_NE(blood, std::string::npos);
  EXPECT_NE(out.find("has loaned you "), std::string::npos);
  EXPECT_NE(out.find("$500 "), std::string::npos);
  EXPECT_LT(blood, out.find("{27}"));
  EXPECT_EQ(out.find("Bankrupted"), std::string::npos);
  EXPECT_EQ(f.screens(), std::vector<int>{27});
  EXPECT_EQ(f.text_at(8, 62, 3), "500");
}

TEST(LoanBankrupt, EachYesLendsFiveHundredUntilATableCanStart) {
  GameFixture f;
  f.returning_player(100);
  f.g.t.loans_total = 1500;
  // Eight stakes of 100 that a roll of three 3s all takes: -700.
  for (int16_t spot : {1, 2, 3, 4, 5, 7, 8, 9}) f.g.t.stakes[static_cast<size_t>(spot)] = 100;
  f.g.t.stake_total = 800;
  f.push_roll(3, 3, 3);
  // The cursor is moved first; "x", "5" and "z" are not answers, "y" is.
  f.link.keys("6 x5Yzy");
  EXPECT_EQ(f.run(Step::CommandLoop), -1);
  EXPECT_EQ(f.g.t.money, 300);
  EXPECT_EQ(f.g.t.loans_total, 2500);
  EXPECT_EQ(count(f.link.sent, "Bankrupted. "), 2u);
  // The first yes leaves -200, shown before the question comes again.
  const size_t first = f.link.sent.find("Bankrupted. ");
  const size_t second = f.link.sent.find("Bankrupted. ", first + 1);
  EXPECT_NE(f.link.sent.substr(first, second - first).find("-200"), std::string::npos);
  EXPECT_NE(f.link.sent.find("\x1b[14;62H[ ]es  [ ]o"), std::string::npos);
  // A fresh table: no stakes, the cursor on "4", the board drawn once.
  EXPECT_EQ(f.g.t.stake_total, 0);
  for (int16_t n = 1; n <= 25; ++n) EXPECT_EQ(f.g.t.stakes[static_cast<size_t>(n)], 0);
  EXPECT_EQ(f.g.t.cursor_spot, 1);
  EXPECT_EQ((std::pair{f.g.t.cursor_row, f.g.t.cursor_col}), (std::pair<int16_t, int16_t>{3, 10}));
  EXPECT_EQ(f.screens(), (std::vector<int>{57, 27}));
  EXPECT_EQ(f.text_at(8, 62, 3), "300");
}

TEST(LoanBankrupt, NoEndsTheSessionAfterTheStandingsQuestion) {
  GameFixture f;
  f.returning_player(0);
  f.link.keys("NN");
  EXPECT_EQ(f.run(Step::StartTable), 4);
  EXPECT_EQ(f.s.d.exit_reason, 4);
  EXPECT_EQ(f.g.t.loans_total, 0);
  EXPECT_EQ(f.screens(), std::vector<int>{41});
}

}  // namespace
}  // namespace rb::test
