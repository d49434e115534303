#pragma once
// The few moves every session makes, written once: wait for a library screen,
// get past the title and the opening menu to the board, put a stake down,
// leave through the end-of-hands menu.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/screen_reference.h"

namespace e2e {

// The day sessions run on: the given faketime stamp ("@2025-03-14 12:00:00")
// when libfaketime is there, so the day slot and the log line are known;
// otherwise today.
struct Day {
  std::vector<std::string> env;
  int day;
  std::string date;  // mm-dd-yyyy
};
Day session_day(const std::string& faketime_stamp);

class Steps {
 public:
  Steps(const NodeDir& node, const ConfigLines& cfg)
      : lib(node.file("RATLBONE.SLB")), macros(MacroValues::for_config(cfg)) {}

  // Screen n of the installation's library is on the caller's screen.
  ::testing::AssertionResult shown(Door& d, int n, double timeout = 5) const;
  // Title (any key), opening menu ("1"), the board with the money shown.
  ::testing::AssertionResult to_board(Door& d) const;
  // "B", the amount and Enter; the stake appears at (row, col).
  ::testing::AssertionResult bet(Door& d, const std::string& amount, int row, int col) const;
  // One cursor key; the spot `to` (1..25) lights up. Local keys typed ahead
  // are dropped by the door, so moves go one at a time.
  ::testing::AssertionResult move(Door& d, char key, int to) const;
  // The keys of one move as a terminal sends them (a cursor key's sequence).
  ::testing::AssertionResult move(Door& d, const std::string& keys, int to) const;
  // "D" from the board: the end-of-hands menu with the hands left at 13,23.
  ::testing::AssertionResult open_menu(Door& d) const;
  // "D", "Q", "N" from the board: the session ends with a normal exit.
  ::testing::AssertionResult quit(Door& d) const;

  ScreenLibrary lib;
  MacroValues macros;
};

}  // namespace e2e
