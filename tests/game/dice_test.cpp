#include "game/dice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "door/numbers.h"
#include "game/board.h"
#include "game/game_fixture.h"

namespace rb::test {
namespace {

std::string pad(std::string_view text, size_t width = 10) { return pad_right(text, width); }

int spot_of(std::string_view label) {
  for (int16_t n = 1; n <= 25; ++n)
    if (bet_spot(n).label == label) return n;
  return 0;
}

// What each spot pays for a roll (a multiple of the stake; -1 loses), by
// label. Spots not named lose.
struct RollCase {
  std::array<int16_t, 3> dice;
  std::map<std::string, int> wins;
};

TEST(PayoutTable, EverySpotForTypicalAndTripletRolls) {
  const RollCase cases[] = {
      {{1, 4, 6}, {{"11", 6}, {"HIGH", 1}, {"ODD", 1}}},
      {{6, 6, 5}, {{"17", 50}, {"HIGH", 1}, {"ODD", 1}}},
      {{1, 1, 2}, {{"4", 50}, {"LOW", 1}, {"EVEN", 1}}},
      {{2, 2, 1}, {{"5", 18}, {"LOW", 1}, {"ODD", 1}}},
      {{1, 2, 3}, {{"6", 14}, {"LOW", 1}, {"EVEN", 1}}},
      {{1, 2, 4}, {{"7", 12}, {"LOW", 1}, {"ODD", 1}}},
      {{2, 2, 4}, {{"8", 8}, {"LOW", 1}, {"EVEN", 1}}},
      {{2, 3, 4}, {{"9", 6}, {"LOW", 1}, {"ODD", 1}}},
      {{4, 4, 2}, {{"10", 6}, {"LOW", 1}, {"EVEN", 1}}},
      {{4, 4, 4}, {{"12", 6}, {"4's", 150}, {"ANY TRIPLET", 30}}},
      {{5, 6, 2}, {{"13", 8}, {"HIGH", 1}, {"ODD", 1}}},
      {{5, 5, 4}, {{"14", 12}, {"HIGH", 1}, {"EVEN", 1}}},
      {{5, 5, 5}, {{"15", 14}, {"5's", 150}, {"ANY TRIPLET", 30}}},
      {{6, 6, 4}, {{"16", 18}, {"HIGH", 1}, {"EVEN", 1}}},
      // Triplets lose ODD, EVEN, HIGH and LOW, and 3 and 18 have no total.
      {{1, 1, 1}, {{"1's", 150}, {"ANY TRIPLET", 30}}},
      {{2, 2, 2}, {{"6", 14}, {"2's", 150}, {"ANY TRIPLET", 30}}},
      {{3, 3, 3}, {{"9", 6}, {"3's", 150}, {"ANY TRIPLET", 30}}},
      {{6, 6, 6}, {{"6's", 150}, {"ANY TRIPLET", 30}}},
  };
  for (const RollCase& c : cases) {
    for (int16_t spot = 1; spot <= 25; ++spot) {
      const std::string label(bet_spot(spot).label);
      const auto it = c.wins.find(label);
      EXPECT_EQ(payout_multiple(spot, c.dice), it == c.wins.end() ? -1 : it->second)
          << label << " on " << c.dice[0] << c.dice[1] << c.dice[2];
    }
  }
}

struct Stakes {
  std::map<std::string, int16_t> on;
};

void place(GameFixture& f, const Stakes& st) {
  for (const auto& [label, amount] : st.on) {
    f.g.t.stakes[static_cast<size_t>(spot_of(label))] = amount;
    f.g.t.stake_total += amount;
  }
}

TEST(DiceSettle, HandsArePaidTakenAndShown) {
  struct Case {
    const char* name;
    std::array<int, 3> dice;
    Stakes stakes;
    int32_t wins, losses;
    const char* wins_text;
    const char* losses_text;
    int32_t money = 2000;
  } cases[] = {
      {"2-2-2", {2, 2, 2}, {{{"EVEN", 10}, {"2's", 10}, {"ANY TRIPLET", 10}}}, 1800, 10, "1,800", "10"},
      {"1-4-6", {1, 4, 6}, {{{"11", 10}, {"HIGH", 10}, {"ODD", 10}, {"LOW", 10}, {"EVEN", 10}}}, 80, 20, "80", "20"},
      {"6-6-5", {6, 6, 5}, {{{"17", 10}, {"HIGH", 10}, {"6's", 10}}}, 510, 10, "510", "10"},
      {"1,000 on 4", {1, 2, 1}, {{{"4", 1000}}}, 50000, 0, "50,000", "0"},
      {"no stakes", {3, 5, 6}, {}, 0, 0, "0", "0"},
      // Near the top a hand that nets nothing leaves the money as it was.
      {"ODD and EVEN at the top", {6, 2, 3}, {{{"ODD", 9999}, {"EVEN", 9999}}}, 9999, 9999, "9,999", "9,999",
       2147480000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFixture f;
    f.returning_player(2000, 40, 12);
    f.g.t.money = c.money;
    f.g.t.day_score = 100;
    place(f, c.stakes);
    f.push_roll(c.dice[0], c.dice[1], c.dice[2]);
    f.link.keys(" ");
    EXPECT_EQ(f.run(Step::CommandLoop), -1);

    EXPECT_EQ(f.g.t.dice, (std::array<int16_t, 3>{int16_t(c.dice[0]), int16_t(c.dice[1]), int16_t(c.dice[2])}));
    EXPECT_EQ(f.g.t.hand_wins, c.wins);
    EXPECT_EQ(f.g.t.hand_losses, c.losses);
    EXPECT_EQ(f.g.t.money, c.money + (c.wins - c.losses));  // the net first: the sum may pass the top
    EXPECT_EQ(f.g.t.day_score, 100 + c.wins) << "losses are not taken from the day's score";
    EXPECT_EQ(f.g.t.day_losses, c.losses);
    // The stakes stay for the next hand; one hand is used, also without stakes.
    EXPECT_EQ(f.g.player.hands_played[22], 13);
    EXPECT_EQ(f.g.t.hand_countdown, 39);
    EXPECT_EQ(f.random.seeds, 1);
    for (const auto& [label, amount] : c.stakes.on) EXPECT_EQ(f.g.t.stakes[static_cast<size_t>(spot_of(label))], amount);

    EXPECT_EQ(f.screens(), std::vector<int>{57});
    EXPECT_EQ(f.text_at(11, 67, 10), pad(c.wins_text));
    EXPECT_EQ(f.text_at(12, 67, 10), pad(c.losses_text));
    EXPECT_EQ(f.fg_at(11, 67), 14);
    EXPECT_EQ(f.text_at(16, 60, 3), " 39");
    EXPECT_EQ(f.fg_at(16, 61), 15);
    EXPECT_EQ(f.text_at(8, 62, 9), pad(add_commas(f.g.t.money).substr(0, 9), 9));
  }
}

TEST(DiceSettle, OverBetBlocksTheRollAndUsesNoHand) {
  GameFixture f;
  f.returning_player(250, 40, 0);
  // Each stake fits the money alone; together they do not, and the hand is
  // still played once.
  place(f, {{{"ODD", 200}, {"EVEN", 200}, {"LOW", 200}}});
  f.push_roll(1, 2, 4);  // 7: ODD and LOW win, EVEN loses
  f.push_roll(6, 6, 6);
  f.link.keys("  ");
  EXPECT_EQ(f.run(Step::CommandLoop), -1);

  EXPECT_EQ(f.g.t.money, 450);
  EXPECT_EQ(f.g.player.hands_played[22], 1) << "the second space rolls nothing";
  EXPECT_EQ(f.g.t.hand_countdown, 39);
  EXPECT_EQ(f.random.values.size(), 13u) << "the second roll's dice were never drawn";
  EXPECT_FALSE(f.g.t.bets_valid);
  const char* lines[] = {"Your Current Bet Is", "Over The Amount You", "Have Available. Use", "C to Clear All Bets",
                         "Then Place New Ones."};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f.text_at(11 + i, 60, 20), pad(lines[i], 20));
    EXPECT_EQ(f.fg_at(11 + i, 60), 14);
  }
  // Stakes over 16 bits in total still compare right.
  GameFixture g;
  g.returning_player(39000);
  place(g, {{{"4", 9999}, {"5", 9999}, {"6", 9999}, {"7", 9999}}});
  EXPECT_EQ(g.g.t.stake_total, 39996);
  EXPECT_EQ(show_money_and_check(g.g), Step::CommandLoop);
  EXPECT_FALSE(g.g.t.bets_valid);
}

// Stakes only above the money are refused: stakes that use up the money
// exactly roll, hand after hand.
TEST(DiceSettle, StakesEqualToTheMoneyRoll) {
  GameFixture f;
  f.returning_player(200, 40, 0);
  place(f, {{{"ODD", 100}, {"EVEN", 100}}});
  f.push_roll(1, 2, 4);  // 7: ODD wins, EVEN loses; the money stays 200
  f.push_roll(2, 2, 4);  // 8: EVEN wins, ODD loses
  f.link.keys("  ");
  EXPECT_EQ(f.run(Step::CommandLoop), -1);

  EXPECT_EQ(f.g.player.hands_played[22], 2) << "both spaces roll";
  EXPECT_EQ(f.g.t.dice, (std::array<int16_t, 3>{2, 2, 4}));
  EXPECT_EQ(f.g.t.money, 200);
  EXPECT_TRUE(f.g.t.bets_valid);
  EXPECT_EQ(f.link.sent.find("Over The Amount You"), std::string::npos) << "no over-bet warning";
}

// A caller who hangs up while the dice tumble (the first die already shows)
// cannot take the bet back: the hand is played out and settled, and the
// session ends as a dropped carrier with the loss in the bankroll.
TEST(DiceSettle, AHangUpWhileTheDiceTumbleStillSettlesTheHand) {
  GameFixture f;
  f.returning_player(500, 40, 12);
  place(f, {{{"4", 100}, {"13", 20}}});
  f.push_roll(6, 3, 4);  // 13: "13" pays 160, "4" loses 100
  f.link.keys(" ");
  f.link.keys("x", 0.05);  // pressed as the first die lands; then the line drops
  f.link.drop_when_drained = true;
  EXPECT_EQ(f.run(Step::CommandLoop), 8);
  EXPECT_EQ(f.random.values.size(), 0u) << "every frame's face was drawn";
  EXPECT_EQ((f.g.t.dice), (std::array<int16_t, 3>{6, 3, 4}));
  EXPECT_EQ(f.g.player.hands_played[22], 13);
  EXPECT_EQ(f.g.t.money, 560);
  EXPECT_EQ(f.g.t.day_losses, 100);
  EXPECT_EQ(f.g.t.hand_wins, 160);
}

TEST(DiceSettle, TheDaysLastHandLeadsToTheEndOfHandsMenu) {
  GameFixture f;
  f.returning_player(1000, 40, 39);
  f.push_roll(1, 2, 4);
  f.link.keys(" ");
  EXPECT_EQ(f.run(Step::CommandLoop), -1);
  EXPECT_EQ(f.g.player.hands_played[22], 40);
  EXPECT_EQ(f.screens(), (std::vector<int>{57, 42}));
}

TEST(DiceDraw, FacesAndColours) {
  const char* faces[7][3] = {{},
                             {"       ", "   o   ", "       "},
                             {" o     ", "       ", "     o "},
                             {" o     ", "   o   ", "     o "},
                             {" o   o ", "       ", " o   o "},
                             {" o   o ", "   o   ", " o   o "},
                             {" o o o ", "       ", " o o o "}};
  for (int16_t ansi : {1, 2}) {
    for (int16_t v = 1; v <= 6; ++v) {
      GameFixture f;
      f.s.d.ansi_mode = ansi;
      draw_die(f.g, v, 18, 65);
      for (int r = 0; r < 3; ++r) {
        std::string want = faces[v][r];
        for (char& ch : want)
          if (ch == 'o') ch = static_cast<char>(254);
        EXPECT_EQ(f.text_at(18 + r, 65, 7), want) << "face " << v << " row " << r + 1;
        EXPECT_EQ(f.fg_at(18 + r, 65), ansi == 1 ? 15 : 0);
        EXPECT_EQ(f.bg_at(18 + r, 71), ansi == 1 ? 1 : 7);
      }
    }
  }
}

}  // namespace
}  // namespace rb::test
