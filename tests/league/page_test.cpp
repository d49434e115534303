/*
 * Gives the league page a 40-letter board name and a 30-letter champion with a 15-digit score, and
 * checks the champion line first in the bulletin text, then on the caller's screen.
 */
#include "league/page.h"

#include <gtest/gtest.h>

#include "league/league_support.h"

namespace rb::league::test {
namespace {

TEST(LeaguePage, LongNamesKeepTheChampionLineOnOneRow) {
  League lg{{{"ALPHA", std::string(40, 'D')}}};
  Board& a = lg.at("ALPHA");
  Table t;
  t.put("2026-11", "ALPHA", {1, {{std::string(30, 'N'), 922337203685477, 0, 1, 0}}});
  // This month has an entry but no players, so the champion comes from November while the
  // standings are reported as empty.
  t.put("2026-12", "ALPHA", {2, {}});
  Roster r;
  r["ALPHA"].name = std::string(40, 'D');
  const std::string text = league_bulletin_text(t, r, "League 7", "2026-12", false);
  const size_t at = text.find("Last Months League Champion is ");
  ASSERT_NE(at, std::string::npos);
  const size_t line_start = text.rfind("\r\n", at) + 2;
  EXPECT_LE(text.find("\r\n", at) - line_start, 79u) << text;
  InBoard here(a);
  a.link.type("x");
  show_league_page(a.s, t, r, "league 7", "2026-12");
  // Matches just the end of the name, but the amount must appear in full.
  EXPECT_NE(a.s.screen.row_text(2).find("NNNN with 922,337,203,685,477"), std::string::npos)
      << a.s.screen.row_text(2);
  EXPECT_NE(a.s.screen.row_text(4).find("No standings have come in"), std::string::npos);
}

}  // namespace
}  // namespace rb::league::test
