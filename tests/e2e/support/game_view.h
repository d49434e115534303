#pragma once
// Reading the betting table off a terminal the way a player does: the dice,
// the money, the results panel; and the payout rules to check them against.
#include <array>
#include <map>
#include <optional>
#include <string>

#include "e2e/support/terminal.h"

namespace e2e {

// The three dice drawn at row 18, columns 57, 65 and 73, or nothing when a
// block is not a well-formed face.
std::optional<std::array<int, 3>> read_dice(const Terminal& t);
// The three rows of a face, seven cells each ("■" pips on blanks).
std::array<std::string, 3> die_face(int value);

// A number printed at (row, col): digits with thousands separators and an
// optional minus sign, read up to the first blank.
std::optional<long> number_at(const Terminal& t, int row, int col);

// Decimal text with thousands separators, as the door shows money.
std::string with_commas(long v);

struct Settlement {
  long wins = 0;
  long losses = 0;
  long delta() const { return wins - losses; }
};
// Stakes by bet spot (1..25) settled against three dice.
Settlement settle(const std::map<int, int>& stakes, const std::array<int, 3>& dice);

// Where each spot's label starts and what it reads.
struct SpotLabel {
  int row, col;
  const char* text;
};
extern const std::array<SpotLabel, 25> kSpotLabels;

}  // namespace e2e
