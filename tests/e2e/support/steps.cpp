/*
 * Plays the door by keyboard: each step sends keys, then waits for the screen to show their
 * effect, so that the next key is not typed too early. The first failed wait is returned at once
 * and ends the step. to_board() comes first; bet(), move(), open_menu() and quit() start from the
 * board it reaches. Screens are recognised by their signature from the library and macros that
 * Steps holds.
 */
#include "e2e/support/steps.h"

#include <ctime>

#include "e2e/support/game_view.h"

namespace e2e {

// With the faketime library, "@1995-01-15 ..." gives day 15 and "01-15-1995". Without it the stamp
// is ignored and today's date is used in the same layout, so tests should take expected dates from
// the result.
Day session_day(const std::string& faketime_stamp) {
  if (!faketime_library().empty()) {
    // "@yyyy-mm-dd ..." gives the day and the date text directly.
    const std::string y = faketime_stamp.substr(1, 4), m = faketime_stamp.substr(6, 2),
                      d = faketime_stamp.substr(9, 2);
    return {faketime_env(faketime_stamp), std::stoi(d), m + "-" + d + "-" + y};
  }
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  char buf[16];
  strftime(buf, sizeof buf, "%m-%d-%Y", &t);
  return {{}, t.tm_mday, buf};
}

::testing::AssertionResult Steps::shown(Door& d, int n, double timeout) const {
  std::string sig = lib.signature(n, macros);
  return d.wait_for([&] { return d.screen().contains(sig); }, timeout,
                    "screen " + std::to_string(n) + " (\"" + sig + "\")");
}

::testing::AssertionResult Steps::to_board(Door& d) const {
  // The sysop is shown the FOSSIL notice for a second; a key cuts it short,
  // or, arriving late, answers the title's "any key" instead.
  const std::string menu_sig = lib.signature(25, macros);
  auto menu = [&] { return d.screen().contains(menu_sig); };
  auto title = [&] { return d.screen().contains("Press Any Key"); };
  auto notice = [&] { return d.has_console() && d.console().contains("Using Dectected Fossil"); };
  if (auto r = d.wait_for([&] { return title() || notice() || menu(); }, 5, "the title"); !r) return r;
  // The key is sent only while the notice stands alone.
  if (!title() && !menu()) {
    d.send("x");
    if (auto r = d.wait_for([&] { return title() || menu(); }, 5, "the title's prompt"); !r) return r;
  }
  // If that key arrived late and answered the title, the menu is already up and a space would go
  // to it instead.
  if (!menu()) {
    if (auto r = d.send(" "); !r) return r;
    if (auto r = shown(d, 25); !r) return r;
  }
  if (auto r = d.send("1"); !r) return r;
  // A new player's loan notice waits two seconds unless a key is pressed.
  auto money = [&] { return number_at(d.screen(), 8, 62).has_value(); };
  if (auto r = d.wait_for([&] { return money() || d.screen().contains("Ah! New Blood"); }, 5, "the board or the loan");
      !r)
    return r;
  // Once the money shows there is no notice to dismiss, and the key would reach the board.
  if (!money()) d.send("x");
  if (auto r = shown(d, 27); !r) return r;
  return d.wait_for(money, 5, "the money at 8,62");
}

::testing::AssertionResult Steps::bet(Door& d, const std::string& amount, int row, int col) const {
  if (auto r = d.send("B"); !r) return r;
  if (auto r = shown(d, 54); !r) return r;
  // The amount field, black on light grey on row 14, is open for typing.
  auto field_open = [&] {
    // One cell with background 7 in columns 60 to 79 is enough to count as open.
    for (int c = 60; c <= 79; ++c)
      if (d.screen().cell(14, c).bg == 7) return true;
    return false;
  };
  if (auto r = d.wait_for(field_open, 5, "the amount field"); !r) return r;
  if (auto r = d.send(amount + "\r"); !r) return r;
  std::string want = "$" + amount;
  return d.wait_for([&] { return d.screen().text_at(row, col, static_cast<int>(want.size())) == want; }, 5,
                    "the stake " + want);
}

::testing::AssertionResult Steps::move(Door& d, char key, int to) const { return move(d, std::string(1, key), to); }

::testing::AssertionResult Steps::move(Door& d, const std::string& keys, int to) const {
  if (auto r = d.send(keys); !r) return r;
  // Spots count from 1 and the table from 0; at() throws for a spot outside 1 to 25, though the
  // keys have been sent by then.
  const SpotLabel& s = kSpotLabels.at(static_cast<size_t>(to - 1));
  std::string text = s.text;
  return d.wait_for(
      [&] {
        // The label has to be in place and also drawn in colour 13, which marks the highlight.
        return d.screen().text_at(s.row, s.col, static_cast<int>(text.size())) == text &&
               d.screen().cell(s.row, s.col).fg == 13;
      },
      5, "spot " + text + " highlighted");
}

::testing::AssertionResult Steps::open_menu(Door& d) const {
  if (auto r = d.send("D"); !r) return r;
  if (auto r = shown(d, 39); !r) return r;
  return d.wait_for([&] { return number_at(d.screen(), 13, 23).has_value(); }, 5, "the hands left at 13,23");
}

::testing::AssertionResult Steps::quit(Door& d) const {
  // Returns once "N" is sent, without waiting for the door to exit; the caller has to do that
  // before reading its files.
  if (auto r = open_menu(d); !r) return r;
  if (auto r = d.send("Q"); !r) return r;
  if (auto r = shown(d, 41); !r) return r;
  return d.send("N");
}

}  // namespace e2e
