#include "game/loans.h"

#include <string>

#include "door/input.h"
#include "door/numbers.h"
#include "door/output.h"
#include "game/board.h"
#include "game/dice.h"
#include "game/menu.h"

namespace rb {

namespace {

constexpr int32_t kLoan = 500;

void lend(GameTable& t) {
  t.loans_total += kLoan;
  t.money += kLoan;
}

}  // namespace

bool house_loan(Game& g) {
  Session& s = g.s;
  GameTable& t = g.t;

  if (t.new_player) {
    // A new player's bankroll is the house's first loan, given unasked.
    print_at(s, 19, 45, 15, 0, "Ah! New Blood. The House");
    print_at(s, 20, 45, 15, -1, "has loaned you ");
    print_here(s, 14, -1, "$500 ");
    lend(t);
    door_wait(s, 2, true);
    t.new_player = 0;
    erase_stake_positions(s);
    t.stakes.fill(0);
    t.stake_total = 0;
    return true;
  }

  clear_message_panel(s);
  print_at(s, 10, 60, 15, 0, "You ");
  print_here(s, 12, -1, "Bankrupted. ");
  print_here(s, 15, -1, "Do ");
  print_at(s, 11, 60, 15, 0, "you wish to borrow ");
  print_at(s, 12, 60, 15, -1, "another ");
  print_here(s, 14, -1, "$500?");
  print_at(s, 14, 62, 12, 0, "[ ]es  [ ]o");
  print_at(s, 14, 63, 14, 0, "Y");
  print_at(s, 14, 70, 14, 0, "N");
  for (;;) {
    door_get_key(s, 1);
    const std::string key = upper(s.d.in_key);
    if (key == "Y") {
      lend(t);
      clear_message_panel(s);
      // Still short after this loan, the caller is asked again: the bankroll
      // shows what the yes brought, so the question is not the same one.
      if (t.money < 1) show_money(g);
      return false;
    }
    if (key == "N") quit_after_playing(g);
  }
}

}  // namespace rb
