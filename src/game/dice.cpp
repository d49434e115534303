#include "game/dice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "door/input.h"
#include "door/numbers.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "game/board.h"
#include "game/end_of_hands.h"
#include "game/loans.h"

namespace rb {

namespace {

// A win never wraps the bankroll: it stops at the largest amount it holds.
int32_t add_capped(int32_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

int16_t random_face(Session& s) {
  const double r = s.random.next();
  return static_cast<int16_t>(std::clamp<double>(std::floor(6 * r) + 1, 1, 6));
}

constexpr char kPip = static_cast<char>(254);

// Pips of each face's three rows, in columns 2, 4 and 6 of seven.
std::string die_row(int16_t value, int row) {
  std::string line(7, ' ');
  auto pip = [&](int col) { line[static_cast<size_t>(col - 1)] = kPip; };
  switch (value) {
    case 1:
      if (row == 2) pip(4);
      break;
    case 2:
      if (row == 1) pip(2);
      if (row == 3) pip(6);
      break;
    case 3:
      pip(row == 1 ? 2 : row == 2 ? 4 : 6);
      break;
    case 4:
      if (row != 2) pip(2), pip(6);
      break;
    case 5:
      if (row != 2) pip(2), pip(6);
      else pip(4);
      break;
    case 6:
      if (row != 2) pip(2), pip(4), pip(6);
      break;
    default:
      break;
  }
  return line;
}

}  // namespace

bool hands_used_up(const Game& g) {
  const auto d = static_cast<size_t>(g.t.day_played);
  return g.player.hands_played[d] >= g.player.hands_allowed[d];
}

int16_t hands_left(const Game& g) {
  const auto d = static_cast<size_t>(g.t.day_played);
  const int32_t left = int32_t{g.player.hands_allowed[d]} - g.player.hands_played[d];
  return static_cast<int16_t>(std::clamp<int32_t>(left, INT16_MIN, INT16_MAX));
}

int32_t payout_multiple(int16_t spot, const std::array<int16_t, 3>& dice) {
  const int total = dice[0] + dice[1] + dice[2];
  const bool triplet = dice[0] == dice[1] && dice[1] == dice[2];
  auto pays = [](bool win, int32_t multiple) { return win ? multiple : -1; };
  // Totals 4-10 and 17-11 pay alike in pairs (4 and 17 the most).
  static constexpr int32_t kTotalPays[] = {50, 18, 14, 12, 8, 6, 6};
  if (spot >= 1 && spot <= 7) return pays(total == spot + 3, kTotalPays[spot - 1]);
  if (spot >= 10 && spot <= 16) return pays(total == 27 - spot, kTotalPays[spot - 10]);
  switch (spot) {
    case 8: return pays(total % 2 == 1 && !triplet, 1);
    case 9: return pays(total <= 10 && !triplet, 1);
    case 17: return pays(total >= 11 && !triplet, 1);
    case 18: return pays(total % 2 == 0 && !triplet, 1);
    case 25: return pays(triplet, 30);
    default: break;
  }
  if (spot >= 19 && spot <= 24) return pays(triplet && dice[0] == spot - 18, 150);
  return -1;
}

void draw_die(Game& g, int16_t value, int16_t row, int16_t col) {
  Session& s = g.s;
  const bool colour = s.d.ansi_mode == 1;
  print_at(s, row, col, colour ? 15 : 0, colour ? 1 : 7, die_row(value, 1));
  print_at(s, static_cast<int16_t>(row + 1), col, -1, -1, die_row(value, 2));
  print_at(s, static_cast<int16_t>(row + 2), col, -1, -1, die_row(value, 3));
}

namespace {

// The hand counts for the day being played, with the countdown.
void count_hand(Game& g) {
  GameTable& t = g.t;
  const auto d = static_cast<size_t>(t.day_played);
  if (g.player.hands_played[d] < INT16_MAX) ++g.player.hands_played[d];
  if (t.hand_countdown > INT16_MIN) --t.hand_countdown;
  t.dice_total = static_cast<int16_t>(t.dice[0] + t.dice[1] + t.dice[2]);
  t.triplet = (t.dice[0] == t.dice[1] && t.dice[1] == t.dice[2]) ? -1 : 0;
}

// Every stake paid or taken by the dice, into the bankroll and the day's
// totals; nothing is shown. The hand is summed in full first and the
// bankroll moves once by its net: near the top, a win stopped at the
// largest amount before a loss is taken would lose money on a hand that
// nets nothing.
void settle_stakes(GameTable& t) {
  int64_t wins = 0, losses = 0;
  for (int16_t spot = 1; spot <= 25; ++spot) {
    const int32_t stake = t.stakes[static_cast<size_t>(spot)];
    if (stake <= 0) continue;
    const int32_t multiple = payout_multiple(spot, t.dice);
    if (multiple > 0) {
      wins += static_cast<int64_t>(stake) * multiple;
    } else {
      losses += stake;
    }
  }
  t.hand_wins = add_capped(0, wins);
  t.hand_losses = add_capped(0, losses);
  t.money = add_capped(t.money, wins - losses);
  t.day_score = add_capped(t.day_score, wins);
  t.day_losses = add_capped(t.day_losses, losses);
}

}  // namespace

void roll_dice(Game& g) {
  Session& s = g.s;
  GameTable& t = g.t;
  t.triplet = 0;
  if (!t.bets_valid) return;
  s.random.seed(s.clock.seed_nanos());

  struct Die {
    int16_t col;
    int frames;
  };
  static constexpr Die kDice[3] = {{57, 4}, {65, 4}, {73, 5}};
  size_t i = 0;
  int f = 0;
  try {
    for (; i < 3; ++i, f = 0) {
      for (; f < kDice[i].frames; ++f) {
        t.dice[i] = random_face(s);
        draw_die(g, t.dice[i], 18, kDice[i].col);
        door_wait(s, 0.1, true);
      }
    }
  } catch (const SessionEnd& e) {
    if (e.forced) throw;
    // Once the dice tumble the bet is made: a caller who hangs up while the
    // first dice show has the hand played out and settled, and saved on the
    // way out, so leaving cannot take back a roll that is going badly.
    for (++f; i < 3; ++i, f = 0)
      for (; f < kDice[i].frames; ++f) t.dice[i] = random_face(s);
    count_hand(g);
    settle_stakes(t);
    throw;
  }
  count_hand(g);
}

Step settle_hand(Game& g) {
  Session& s = g.s;
  GameTable& t = g.t;
  if (!t.bets_valid) return show_money_and_check(g);

  settle_stakes(t);
  clear_message_panel(s);
  show_screen(s, 57, 0);
  print_at(s, 11, 67, 0, 0, std::string(10, ' '));
  print_at(s, 12, 67, 14, 0, add_commas(t.hand_losses));
  print_at(s, 11, 67, 0, 0, std::string(10, ' '));
  print_at(s, 11, 67, 14, 0, add_commas(t.hand_wins));
  print_at(s, 16, 60, 0, 0, "  ");
  print_at(s, 16, 60, 15, 0, (t.hand_countdown >= 0 ? " " : "") + std::to_string(t.hand_countdown));
  return show_money_and_check(g);
}

void show_money(Game& g) {
  print_at(g.s, 8, 62, 0, 0, std::string(9, ' '));
  print_at(g.s, 8, 62, 14, 0, add_commas(g.t.money));
}

Step show_money_and_check(Game& g) {
  Session& s = g.s;
  GameTable& t = g.t;
  show_money(g);

  if (t.money < 1 && !house_loan(g)) return Step::StartTable;

  if (t.stake_total > t.money) {
    t.bets_valid = 0;
    clear_message_panel(s);
    print_at(s, 11, 60, 14, 0, "Your Current Bet Is");
    print_at(s, 12, 60, 14, 0, "Over The Amount You");
    print_at(s, 13, 60, 14, 0, "Have Available. Use");
    print_at(s, 14, 60, 14, 0, "C to Clear All Bets");
    print_at(s, 15, 60, 14, 0, "Then Place New Ones.");
  } else {
    t.bets_valid = -1;
  }

  if (hands_used_up(g)) {
    door_wait(s, 1.5, true);
    return Step::EndOfHandsMenu;
  }
  return Step::CommandLoop;
}

}  // namespace rb
