/*
 * Reads the board off a Terminal and works out independently what a roll should pay, so tests can
 * compare the door's figures with their own. read_dice matches screen cells against the faces
 * die_face draws, and its result feeds settle. Both readers return nullopt when the cells don't
 * hold what they expect, which lets a caller poll a screen that is still being drawn.
 */
#include "e2e/support/game_view.h"

namespace e2e {

// Entry i labels spot i + 1, the numbering settle uses: the first entry, "4", is spot 1 and "ANY
// TRIPLET" is spot 25.
const std::array<SpotLabel, 25> kSpotLabels = {{
    {3, 10, "4"},    {5, 10, "5"},    {7, 10, "6"},    {9, 10, "7"},    {11, 10, "8"},
    {13, 10, "9"},   {15, 9, "10"},   {18, 6, "ODD"},  {18, 12, "LOW"}, {3, 33, "17"},
    {5, 33, "16"},   {7, 33, "15"},   {9, 33, "14"},   {11, 33, "13"},  {13, 33, "12"},
    {15, 33, "11"},  {18, 29, "HIGH"}, {18, 36, "EVEN"}, {3, 54, "1's"}, {5, 54, "2's"},
    {7, 54, "3's"},  {9, 54, "4's"},  {11, 54, "5's"}, {13, 54, "6's"}, {3, 64, "ANY TRIPLET"},
}};

// Each row is seven cells wide with pips at cells 2, 4 and 6. A pip takes several bytes in UTF-8,
// so a row's size() is not its width. A value outside 1 to 6 gives three empty rows.
std::array<std::string, 3> die_face(int v) {
  const std::string pip = "\u25a0";
  auto row = [&](bool c2, bool c4, bool c6) {
    std::string r = " ";
    r += c2 ? pip : " ";
    r += " ";
    r += c4 ? pip : " ";
    r += " ";
    r += c6 ? pip : " ";
    r += " ";
    return r;
  };
  switch (v) {
    case 1: return {row(0, 0, 0), row(0, 1, 0), row(0, 0, 0)};
    case 2: return {row(1, 0, 0), row(0, 0, 0), row(0, 0, 1)};
    case 3: return {row(1, 0, 0), row(0, 1, 0), row(0, 0, 1)};
    case 4: return {row(1, 0, 1), row(0, 0, 0), row(1, 0, 1)};
    case 5: return {row(1, 0, 1), row(0, 1, 0), row(1, 0, 1)};
    case 6: return {row(1, 1, 1), row(0, 0, 0), row(1, 1, 1)};
  }
  return {};
}

std::optional<std::array<int, 3>> read_dice(const Terminal& t) {
  std::array<int, 3> out{};
  const int cols[3] = {57, 65, 73};
  for (int d = 0; d < 3; ++d) {
    std::array<std::string, 3> seen;
    for (int r = 0; r < 3; ++r) seen[static_cast<size_t>(r)] = t.text_at(18 + r, cols[d], 7);
    int found = 0;
    for (int v = 1; v <= 6; ++v)
      if (die_face(v) == seen) found = v;
    // One unreadable die rejects the whole roll, so a half-drawn face is never scored.
    if (!found) return std::nullopt;
    out[static_cast<size_t>(d)] = found;
  }
  return out;
}

// Skips blanks from `col` on, then reads up to the next blank or the screen's edge: "1,250" gives
// 1250 and "-40" gives -40. Any other character, or a minus further in, gives nullopt.
std::optional<long> number_at(const Terminal& t, int row, int col) {
  std::string s;
  for (int c = col; c <= t.cols(); ++c) {
    std::string ch = t.cell(row, c).ch;
    if (ch == " ") {
      if (s.empty()) continue;
      break;
    }
    s += ch;
  }
  std::string digits;
  bool neg = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '-' && i == 0) neg = true;
    else if (c >= '0' && c <= '9') digits += c;
    else if (c != ',') return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  long v = std::stol(digits);
  return neg ? -v : v;
}

std::string with_commas(long v) {
  std::string d = std::to_string(v < 0 ? -v : v);
  std::string out;
  for (size_t i = 0; i < d.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets them before the
    // 2 and the 5.
    if (i > 0 && (d.size() - i) % 3 == 0) out += ',';
    out += d[i];
  }
  return v < 0 ? "-" + out : out;
}

Settlement settle(const std::map<int, int>& stakes, const std::array<int, 3>& dice) {
  const int total = dice[0] + dice[1] + dice[2];
  const bool triplet = dice[0] == dice[1] && dice[1] == dice[2];
  Settlement s;
  for (auto [spot, stake] : stakes) {
    if (stake <= 0) continue;
    int pays = 0;
    bool win = false;
    if (spot >= 1 && spot <= 7) {
      static const int p[7] = {50, 18, 14, 12, 8, 6, 6};
      win = total == spot + 3;
      pays = p[spot - 1];
    } else if (spot >= 10 && spot <= 16) {
      static const int p[7] = {50, 18, 14, 12, 8, 6, 6};
      // Mirrors the low totals: spot 10 is 17 and spot 16 is 11, with the same odds as 4 to 10.
      win = total == 27 - spot;
      pays = p[spot - 10];
    } else if (spot == 8) {
      // A triplet loses the even-money spots: 2, 2, 2 totals 6 but does not win on EVEN.
      win = total % 2 == 1 && !triplet, pays = 1;
    } else if (spot == 9) {
      win = total <= 10 && !triplet, pays = 1;
    } else if (spot == 17) {
      win = total >= 11 && !triplet, pays = 1;
    } else if (spot == 18) {
      win = total % 2 == 0 && !triplet, pays = 1;
    } else if (spot >= 19 && spot <= 24) {
      win = triplet && dice[0] == spot - 18, pays = 150;
    } else if (spot == 25) {
      win = triplet, pays = 30;
    }
    // Wins leave out the returned stake: 10 on spot 21 with three 3's adds 1500. A spot outside 1
    // to 25 counts as lost.
    if (win) s.wins += static_cast<long>(stake) * pays;
    else s.losses += stake;
  }
  return s;
}

}  // namespace e2e
