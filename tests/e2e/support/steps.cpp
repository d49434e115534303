#include "e2e/support/steps.h"

#include "e2e/support/game_view.h"

namespace e2e {

::testing::AssertionResult Steps::shown(Door& d, int n, double timeout) const {
  std::string sig = lib.signature(n, macros);
  return d.wait_for([&] { return d.screen().contains(sig); }, timeout,
                    "screen " + std::to_string(n) + " (\"" + sig + "\")");
}

::testing::AssertionResult Steps::to_board(Door& d) const {
  if (auto r = d.wait_for_text("Press Any Key"); !r) return r;
  if (auto r = d.send(" "); !r) return r;
  if (auto r = shown(d, 25); !r) return r;
  if (auto r = d.send("1"); !r) return r;
  if (auto r = shown(d, 27); !r) return r;
  return d.wait_for([&] { return number_at(d.screen(), 8, 62).has_value(); }, 5, "the money at 8,62");
}

::testing::AssertionResult Steps::bet(Door& d, const std::string& amount, int row, int col) const {
  if (auto r = d.send("B"); !r) return r;
  if (auto r = shown(d, 54); !r) return r;
  if (auto r = d.send(amount + "\r"); !r) return r;
  std::string want = "$" + amount;
  return d.wait_for([&] { return d.screen().text_at(row, col, static_cast<int>(want.size())) == want; }, 5,
                    "the stake " + want);
}

::testing::AssertionResult Steps::quit(Door& d) const {
  if (auto r = d.send("D"); !r) return r;
  if (auto r = shown(d, 39); !r) return r;
  if (auto r = d.send("Q"); !r) return r;
  if (auto r = shown(d, 41); !r) return r;
  return d.send("N");
}

}  // namespace e2e
