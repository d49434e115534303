#include "game/board.h"

#include <algorithm>
#include <array>
#include <string>

#include "door/input.h"
#include "door/numbers.h"
#include "door/output.h"
#include "door/screen_library.h"

namespace rb {

namespace {

// The 25 spots as screen 27 lays them out: three columns (totals 4-10, totals
// 17-11, the specific triplets), the even-money row at the bottom and ANY
// TRIPLET at the top right. The last four numbers are where the keypad keys
// 8, 2, 4 and 6 lead (0: the cursor stays).
constexpr std::array<BetSpot, 26> kSpots{{
    {0, "", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, "4", 3, 10, 10, 3, 1, 0, 2, 25, 10},
    {2, "5", 5, 10, 10, 5, 1, 1, 3, 25, 11},
    {3, "6", 7, 10, 10, 7, 1, 2, 4, 25, 12},
    {4, "7", 9, 10, 10, 9, 1, 3, 5, 25, 13},
    {5, "8", 11, 10, 10, 11, 1, 4, 6, 25, 14},
    {6, "9", 13, 10, 10, 13, 1, 5, 7, 25, 15},
    {7, "10", 15, 10, 9, 15, 1, 6, 8, 25, 16},
    {8, "ODD", 18, 7, 6, 20, 4, 7, 0, 0, 9},
    {9, "LOW", 18, 13, 12, 20, 11, 7, 0, 8, 17},
    {10, "17", 3, 34, 33, 3, 38, 0, 11, 1, 19},
    {11, "16", 5, 34, 33, 5, 38, 10, 12, 2, 20},
    {12, "15", 7, 34, 33, 7, 38, 11, 13, 3, 21},
    {13, "14", 9, 34, 33, 9, 38, 12, 14, 4, 22},
    {14, "13", 11, 34, 33, 11, 38, 13, 15, 5, 23},
    {15, "12", 13, 34, 33, 13, 38, 14, 16, 6, 24},
    {16, "11", 15, 34, 33, 15, 38, 15, 17, 7, 24},
    {17, "HIGH", 18, 31, 29, 20, 28, 16, 0, 9, 18},
    {18, "EVEN", 18, 37, 36, 20, 35, 16, 0, 17, 24},
    {19, "1's", 3, 55, 54, 3, 47, 0, 20, 10, 25},
    {20, "2's", 5, 55, 54, 5, 47, 19, 21, 11, 25},
    {21, "3's", 7, 55, 54, 7, 47, 20, 22, 12, 25},
    {22, "4's", 9, 55, 54, 9, 47, 21, 23, 13, 25},
    {23, "5's", 11, 55, 54, 11, 47, 22, 24, 14, 25},
    {24, "6's", 13, 55, 54, 13, 47, 23, 18, 15, 25},
    {25, "ANY TRIPLET", 3, 69, 64, 5, 67, 0, 0, 19, 1},
}};

// A stake has at most four digits: the bet field is never wider.
constexpr int32_t kMaxStake = 9999;

void blanks(Session& s, int16_t row, int16_t col, size_t n) {
  print_at(s, row, col, -1, 0, std::string(n, ' '));
}

}  // namespace

const BetSpot& bet_spot(int16_t number) {
  return kSpots[static_cast<size_t>(std::clamp<int16_t>(number, 1, 25))];
}

void clear_message_panel(Session& s) {
  for (int16_t row = 10; row <= 16; ++row) blanks(s, row, 60, 20);
  blanks(s, 16, 57, 22);
}

void draw_spot_label(Game& g, int16_t spot, int16_t colour) {
  const BetSpot& b = bet_spot(spot);
  print_at(g.s, b.row, b.label_col, colour, 0, b.label);
}

void move_cursor(Game& g, char key) {
  const BetSpot& here = bet_spot(g.t.cursor_spot);
  int16_t target = 0;
  switch (key) {
    case '8': target = here.up; break;
    case '2': target = here.down; break;
    case '4': target = here.left; break;
    case '6': target = here.right; break;
    default: break;
  }
  if (target == 0) return;
  draw_spot_label(g, g.t.cursor_spot, 14);
  const BetSpot& to = bet_spot(target);
  g.t.cursor_row = to.row;
  g.t.cursor_col = to.col;
  g.t.cursor_spot = to.number;
  if (g.s.d.ansi_mode == 2) {
    // Monochrome has one bright colour for yellow and light magenta alike:
    // the spot under the cursor is shown in reverse there, or not at all.
    print_at(g.s, to.row, to.label_col, 0, 7, to.label);
  } else {
    draw_spot_label(g, target, 13);
  }
}

void show_stake(Game& g, bool erase) {
  const BetSpot& b = bet_spot(g.t.cursor_spot);
  blanks(g.s, b.stake_row, b.stake_col, 5);
  if (erase) return;
  print_at(g.s, b.stake_row, b.stake_col, 14, 0,
           "$" + std::to_string(g.t.stakes[static_cast<size_t>(b.number)]));
}

void enter_bet(Game& g) {
  Session& s = g.s;
  GameTable& t = g.t;
  int16_t& stake = t.stakes[static_cast<size_t>(bet_spot(t.cursor_spot).number)];

  clear_message_panel(s);
  show_screen(s, 54, 0);
  // The field is as wide as the money has digits (four at the most), so an
  // amount above the money mostly cannot even be typed.
  const int16_t len = static_cast<int16_t>(std::min<size_t>(std::to_string(t.money).size(), 4));
  const int16_t col = static_cast<int16_t>(61 + (20 - len) / 2);  // 70 or 69

  for (;;) {
    s.d.out_text.clear();
    door_get_input(s, 14, col, 0, 7, len, 1, 1);
    // A sysop chat over the prompt ends the read without an answer; the chat
    // put the screen back, so the field is simply offered again.
    if (s.d.in_key == "END_CHAT") continue;
    const std::string answer = upper(s.d.in_key);

    if (answer.empty()) {
      t.stake_total -= stake;
      stake = 0;
      show_stake(g, true);
      clear_message_panel(s);
      return;
    }
    if (stake != 0) {
      t.stake_total -= stake;
      stake = 0;
    }
    const int32_t amount = to_int32(numeric_value(answer));
    if (amount <= 0) {
      show_stake(g, true);
      clear_message_panel(s);
      return;
    }
    // An exponent ("9E4") can name more than the field's four digits; such an
    // amount is refused like one above the money.
    if (amount <= t.money && amount <= kMaxStake) {
      stake = static_cast<int16_t>(amount);
      t.stake_total += amount;
      show_stake(g, false);
      clear_message_panel(s);
      show_screen(s, 55, 0);
      return;
    }
    clear_message_panel(s);
  }
}

void erase_stake_positions(Session& s) {
  // The middle column's amounts are on rows 3-15 (columns 38-42), the
  // triplets' on rows 4-14 (columns 47-51): row 15 stops short of column 51,
  // where the triplets' payout is written. The bottom row's run from column
  // 4 to EVEN's at 35-39.
  for (int16_t row = 2; row <= 15; ++row) {
    blanks(s, row, 1, 5);
    blanks(s, row, 38, row < 15 ? 14 : 13);
  }
  blanks(s, 5, 64, 10);
  blanks(s, 20, 3, 37);
}

void clear_all_bets(Game& g) {
  clear_message_panel(g.s);
  erase_stake_positions(g.s);
  g.t.stakes.fill(0);
  g.t.stake_total = 0;
  g.t.bets_valid = -1;
}

}  // namespace rb
