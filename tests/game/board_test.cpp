/*
 * Checks the betting board by putting the table into a chosen state, feeding scripted keys to the
 * fixture's link and calling one board function. Each outcome is read back from the table state,
 * the fixture's screen, the raw bytes sent or the list of numbered screens shown. Spots are looked
 * up by label, so the expected tables read like the board, while the stakes themselves are indexed
 * by spot number, 1 to 25. The cursor's spot, row and column are separate fields and must be set
 * together before a call.
 */
#include "game/board.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/game_fixture.h"

namespace rb::test {
namespace {

// Returns 0 when no label matches. That lies outside the spot numbers 1 to 25, so callers must
// pass labels exactly as the board spells them, as in "1's".
int spot_of(std::string_view label) {
  for (int16_t n = 1; n <= 25; ++n)
    if (bet_spot(n).label == label) return n;
  return 0;
}

// The board as the caller learns it: where each key leads from each spot,
// written by label ("" = the cursor stays).
struct MoveRow {
  const char* from;
  const char* up;
  const char* down;
  const char* left;
  const char* right;
};
// Moves are not always reversible, so both directions are written out. Down from "10" leads to
// ODD, yet LOW also goes up to "10"; EVEN goes right to "6's", but left from "6's" is "12". ANY
// TRIPLET closes the ring: left from the first column reaches it, and its own right key leads to
// "4".
constexpr MoveRow kMoves[] = {
    {"4", "", "5", "ANY TRIPLET", "17"},       {"5", "4", "6", "ANY TRIPLET", "16"},
    {"6", "5", "7", "ANY TRIPLET", "15"},      {"7", "6", "8", "ANY TRIPLET", "14"},
    {"8", "7", "9", "ANY TRIPLET", "13"},      {"9", "8", "10", "ANY TRIPLET", "12"},
    {"10", "9", "ODD", "ANY TRIPLET", "11"},   {"ODD", "10", "", "", "LOW"},
    {"LOW", "10", "", "ODD", "HIGH"},          {"17", "", "16", "4", "1's"},
    {"16", "17", "15", "5", "2's"},            {"15", "16", "14", "6", "3's"},
    {"14", "15", "13", "7", "4's"},            {"13", "14", "12", "8", "5's"},
    {"12", "13", "11", "9", "6's"},            {"11", "12", "HIGH", "10", "6's"},
    {"HIGH", "11", "", "LOW", "EVEN"},         {"EVEN", "11", "", "HIGH", "6's"},
    {"1's", "", "2's", "17", "ANY TRIPLET"},   {"2's", "1's", "3's", "16", "ANY TRIPLET"},
    {"3's", "2's", "4's", "15", "ANY TRIPLET"}, {"4's", "3's", "5's", "14", "ANY TRIPLET"},
    {"5's", "4's", "6's", "13", "ANY TRIPLET"}, {"6's", "5's", "EVEN", "12", "ANY TRIPLET"},
    {"ANY TRIPLET", "", "", "1's", "4"},
};

TEST(BoardCursor, EveryKeyFromEverySpot) {
  ASSERT_EQ(std::size(kMoves), 25u);
  for (const MoveRow& row : kMoves) {
    const std::pair<char, const char*> keys[] = {{'8', row.up}, {'2', row.down}, {'4', row.left}, {'6', row.right}};
    for (auto [key, to] : keys) {
      // A fresh fixture for each key keeps the sent bytes empty before the move; with a shared
      // one, the check that a blocked key draws nothing would see the output of earlier moves.
      GameFixture f;
      const BetSpot& from = bet_spot(static_cast<int16_t>(spot_of(row.from)));
      ASSERT_NE(from.number, 0) << row.from;
      f.g.t.cursor_spot = from.number;
      f.g.t.cursor_row = from.row;
      f.g.t.cursor_col = from.col;
      move_cursor(f.g, key);
      SCOPED_TRACE(std::string(row.from) + " key " + key);
      if (*to == '\0') {
        EXPECT_EQ(f.g.t.cursor_spot, from.number);
        EXPECT_TRUE(f.link.sent.empty()) << "a key that leaves the cursor draws nothing";
        continue;
      }
      const BetSpot& target = bet_spot(static_cast<int16_t>(spot_of(to)));
      EXPECT_EQ(target.label, to);
      EXPECT_EQ(f.g.t.cursor_spot, target.number);
      EXPECT_EQ(f.g.t.cursor_row, target.row);
      EXPECT_EQ(f.g.t.cursor_col, target.col);
      // The spot left goes back to yellow, the new one is light magenta.
      EXPECT_EQ(f.text_at(from.row, from.label_col, from.label.size()), from.label);
      EXPECT_EQ(f.fg_at(from.row, from.label_col), 14);
      EXPECT_EQ(f.text_at(target.row, target.label_col, target.label.size()), target.label);
      EXPECT_EQ(f.fg_at(target.row, target.label_col), 13);
      EXPECT_EQ(f.bg_at(target.row, target.label_col), 0);
    }
  }
}

// A monochrome caller has one bright colour for yellow and light magenta
// alike: the spot under the cursor is reverse there, the one left plain.
TEST(BoardCursor, MonochromeShowsTheCursorInReverse) {
  GameFixture f;
  f.s.d.ansi_mode = 2;
  const BetSpot& from = bet_spot(1);
  const BetSpot& to = bet_spot(static_cast<int16_t>(spot_of("17")));
  // The cursor is not placed first, so this relies on the fixture starting on spot 1, "4", whose
  // right neighbour is "17".
  move_cursor(f.g, '6');
  EXPECT_EQ(f.g.t.cursor_spot, to.number);
  EXPECT_EQ(f.fg_at(to.row, to.label_col), 0);
  EXPECT_EQ(f.bg_at(to.row, to.label_col), 7);
  EXPECT_EQ(f.bg_at(from.row, from.label_col), 0);
  move_cursor(f.g, '4');
  EXPECT_EQ(f.bg_at(to.row, to.label_col), 0) << "the spot left is plain again";
  EXPECT_EQ(f.bg_at(from.row, from.label_col), 7);
}

// Label and stake positions follow from the cursor positions by the board's
// layout: the three columns, the bottom row and ANY TRIPLET.
TEST(BoardCursor, PositionsFollowTheLayout) {
  const std::map<std::string, std::pair<int, int>> cursor = {
      {"4", {3, 10}},   {"5", {5, 10}},   {"6", {7, 10}},   {"7", {9, 10}},   {"8", {11, 10}},
      {"9", {13, 10}},  {"10", {15, 10}}, {"ODD", {18, 7}}, {"LOW", {18, 13}}, {"17", {3, 34}},
      {"16", {5, 34}},  {"15", {7, 34}},  {"14", {9, 34}},  {"13", {11, 34}}, {"12", {13, 34}},
      {"11", {15, 34}}, {"HIGH", {18, 31}}, {"EVEN", {18, 37}}, {"1's", {3, 55}}, {"2's", {5, 55}},
      {"3's", {7, 55}}, {"4's", {9, 55}},  {"5's", {11, 55}}, {"6's", {13, 55}}, {"ANY TRIPLET", {3, 69}}};
  for (int16_t n = 1; n <= 25; ++n) {
    const BetSpot& b = bet_spot(n);
    SCOPED_TRACE(std::string(b.label));
    ASSERT_EQ(cursor.count(std::string(b.label)), 1u);
    const auto [row, col] = cursor.at(std::string(b.label));
    EXPECT_EQ(b.number, n);
    EXPECT_EQ(b.row, row);
    EXPECT_EQ(b.col, col);
    // The cursor rests inside the label, and the shift is how far the label starts to its left.
    // Length alone does not decide it: HIGH has its cursor at 31 and starts at 29, while EVEN,
    // also four letters, has 37 and starts at 36.
    const int shift = b.label.size() == 1 ? 0 : b.label == "HIGH" ? 2 : b.label == "ANY TRIPLET" ? 5 : 1;
    EXPECT_EQ(b.label_col, col - shift);
    int srow = row, scol;
    // Spots 1 to 7, 10 to 16 and 19 to 24 are the three columns, with the stake on the label's own
    // row: "4" has its cursor at column 10 and its stake at column 1. The others show it two rows
    // lower, so EVEN at row 18, column 37 has its stake at row 20, column 35.
    if (n <= 7) scol = col - 9;
    else if (n >= 10 && n <= 16) scol = col + 4;
    else if (n >= 19 && n <= 24) scol = col - 8;
    else {
      srow = row + 2;
      scol = (n == 8 || n == 17) ? col - 3 : col - 2;
    }
    EXPECT_EQ(b.stake_row, srow);
    EXPECT_EQ(b.stake_col, scol);
  }
}

TEST(BoardPanel, ClearingBlanksRowsTenToSixteen) {
  GameFixture f;
  // Marks go in first so that wiped cells can be told from kept ones. Column 57 is marked on every
  // row because just the last row's wipe should reach it.
  for (int row = 10; row <= 16; ++row) f.s.screen.set_cell(row, 57, {'#', 0x0E});
  for (int row = 10; row <= 16; ++row)
    for (int col = 60; col <= 80; ++col) f.s.screen.set_cell(row, col, {'#', 0x0E});
  clear_message_panel(f.s);
  for (int row = 10; row <= 16; ++row) EXPECT_EQ(f.text_at(row, 60, 20), std::string(20, ' ')) << row;
  EXPECT_EQ(f.text_at(15, 80, 1), "#");       // column 80 is not the panel's
  EXPECT_EQ(f.text_at(15, 57, 1), "#");       // only row 16 reaches left to 57
  EXPECT_EQ(f.text_at(16, 57, 22), std::string(22, ' '));
}

// Puts the cursor on a spot by label.
void put_cursor(GameFixture& f, std::string_view label) {
  const BetSpot& b = bet_spot(static_cast<int16_t>(spot_of(label)));
  f.g.t.cursor_spot = b.number;
  f.g.t.cursor_row = b.row;
  f.g.t.cursor_col = b.col;
}

TEST(BoardBet, FieldWidthAndColumnFollowTheMoney) {
  struct Case {
    int32_t money;
    // The width is the number of digits in the money, capped at four: 250 gives three columns, and
    // 987654 gives four, like 1234.
    int width, col;
  } cases[] = {{42, 2, 70}, {250, 3, 69}, {1234, 4, 69}, {987654, 4, 69}};
  for (const Case& c : cases) {
    GameFixture f;
    f.g.t.money = c.money;
    put_cursor(f, "7");
    f.link.keys("\r");
    enter_bet(f.g);
    SCOPED_TRACE(c.money);
    // The empty field goes out as that many blanks at its place (and is
    // wiped with the panel once answered).
    const std::string field = "\x1b[14;" + std::to_string(c.col) + "H" + std::string(c.width, ' ') + "\x1b";
    // The escape byte closing the expected string pins the width; without it a wider run of blanks
    // would match too.
    EXPECT_NE(f.link.sent.find(field), std::string::npos);
    EXPECT_NE(f.link.sent.find("\x1b[0;30m\x1b[47m"), std::string::npos) << "black on white";
    EXPECT_EQ(f.screens(), std::vector<int>{54});
  }
}

TEST(BoardBet, AnswersSetReplaceOrRemoveTheStake) {
  struct Case {
    const char* keys;
    int16_t stake_before;
    int16_t stake_after;
    const char* shown;  // five columns at the stake position
    // Screen 55 follows only when a stake is placed. A refused amount adds no entry, so "300" and
    // then "200" still gives 54, 55.
    std::vector<int> screens;
  } cases[] = {
      {"30\r", 20, 30, "$30  ", {54, 55}},
      {"0\r", 20, 0, "     ", {54}},
      {"X\r", 20, 0, "     ", {54}},
      {"\r", 20, 0, "     ", {54}},
      {"12x\r", 0, 12, "$12  ", {54, 55}},
      {"300\r200\r", 0, 200, "$200 ", {54, 55}},   // above the money: asked again
      {"9E4\r250\r", 0, 250, "$250 ", {54, 55}},  // an exponent above four digits too
  };
  for (const Case& c : cases) {
    GameFixture f;
    SCOPED_TRACE(c.keys);
    f.g.t.money = 250;
    put_cursor(f, "ANY TRIPLET");
    f.g.t.stakes[25] = c.stake_before;
    f.g.t.stakes[3] = 100;
    // The 100 on spot 3 shows that the total moves by the difference: replacing 20 with 30 takes
    // it from 120 to 130.
    f.g.t.stake_total = 100 + c.stake_before;
    // Stands in for the old stake's first column, so the cases that remove the stake must really
    // blank it.
    f.s.screen.set_cell(5, 67, {'$', 0x0E});
    f.link.keys(c.keys);
    enter_bet(f.g);
    EXPECT_TRUE(f.link.script_empty());
    EXPECT_EQ(f.g.t.stakes[25], c.stake_after);
    EXPECT_EQ(f.g.t.stake_total, 100 + c.stake_after);
    EXPECT_EQ(f.text_at(5, 67, 5), c.shown);
    if (c.stake_after) {
      EXPECT_EQ(f.fg_at(5, 67), 14);
    }
    EXPECT_EQ(f.screens(), c.screens);
    EXPECT_EQ(f.text_at(14, 60, 20), std::string(20, ' ')) << "the panel is cleared";
  }
}

TEST(BoardBet, ASysopChatAtThePromptLeavesTheStakeAndAsksAgain) {
  GameFixture f;
  f.g.t.money = 250;
  put_cursor(f, "ANY TRIPLET");
  f.g.t.stakes[25] = 20;
  f.g.t.stake_total = 20;
  f.s.d.chat_done = -1;  // the chat over the prompt has just ended
  f.link.keys("\r");
  enter_bet(f.g);
  EXPECT_TRUE(f.link.script_empty()) << "the field is read again after the chat";
  EXPECT_EQ(f.g.t.stakes[25], 0) << "the caller's own empty answer takes the stake off";

  // A typed amount after the chat replaces the old stake: the total ends at 30, not 50.
  GameFixture g;
  g.g.t.money = 250;
  put_cursor(g, "ANY TRIPLET");
  g.g.t.stakes[25] = 20;
  g.g.t.stake_total = 20;
  g.s.d.chat_done = -1;
  g.link.keys("30\r");
  enter_bet(g.g);
  EXPECT_EQ(g.g.t.stakes[25], 30);
  EXPECT_EQ(g.g.t.stake_total, 30);
  EXPECT_EQ(g.screens(), (std::vector<int>{54, 55}));
}

TEST(BoardBet, BigMoneyTakesAFourDigitStakeAndStakesMayPassTheMoney) {
  GameFixture f;
  f.g.t.money = 50000;
  put_cursor(f, "1's");
  f.link.keys("99999\r");  // the field holds four digits
  enter_bet(f.g);
  EXPECT_EQ(f.g.t.stakes[19], 9999);
  EXPECT_EQ(f.text_at(3, 47, 5), "$9999");

  // Each amount is checked against the money alone.
  GameFixture g;
  g.g.t.money = 250;
  // Every 200 is within the money of 250, so all three are accepted although they add up to 600.
  for (const char* label : {"4", "5", "6"}) {
    put_cursor(g, label);
    g.link.keys("200\r");
    enter_bet(g.g);
  }
  EXPECT_EQ(g.g.t.stake_total, 600);
  EXPECT_EQ(g.g.t.stakes[1] + g.g.t.stakes[2] + g.g.t.stakes[3], 600);
}

TEST(BoardBet, SingleDigitMoneyTakesOneKey) {
  GameFixture f;
  f.g.t.money = 7;
  put_cursor(f, "EVEN");
  // No Enter is scripted: with money of 7 the field is one column wide, and a single digit
  // completes the answer.
  f.link.keys("9");  // above the money: asked again
  f.link.keys("5");
  enter_bet(f.g);
  EXPECT_EQ(f.g.t.stakes[18], 5);
  EXPECT_EQ(f.text_at(20, 35, 5), "$5   ");
}

TEST(BoardClear, EveryStakeAmountIsErased) {
  GameFixture f;
  f.g.t.money = 100000;
  // Four-digit amounts on the spots whose fields reach furthest.
  for (const char* label : {"4", "10", "ODD", "LOW", "17", "11", "HIGH", "EVEN", "1's", "6's", "ANY TRIPLET"}) {
    put_cursor(f, label);
    f.link.keys("9999\r");
    enter_bet(f.g);
  }
  EXPECT_EQ(f.g.t.stake_total, 11 * 9999);
  // Set to 0 so that the last check proves clear_all_bets turns it back on.
  f.g.t.bets_valid = 0;
  clear_all_bets(f.g);
  // Any 9 counts as a leftover stake digit, so the spot labelled "9" must stay out of the list
  // above, in case its label gets drawn.
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(f.s.screen.row_text(row).find_first_of("$9"), std::string::npos) << "row " << row;
  EXPECT_EQ(f.g.t.stake_total, 0);
  for (int16_t n = 1; n <= 25; ++n) EXPECT_EQ(f.g.t.stakes[static_cast<size_t>(n)], 0);
  EXPECT_TRUE(f.g.t.bets_valid);
}

}  // namespace
}  // namespace rb::test
