#include "game/menu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "door/output.h"
#include "game/game_fixture.h"
#include "records/records.h"

namespace rb::test {
namespace {

// Runs the opening menu; returns -1 when the player goes on to play, else the
// reason the session ended with.
int run_menu(GameFixture& f) {
  try {
    opening_menu(f.g);
    return -1;
  } catch (const SessionEnd& e) {
    return e.reason;
  }
}

TEST(MenuOpening, KeysAndWhatTheyShow) {
  struct Case {
    const char* keys;
    std::vector<int> screens;
    int result;
    int16_t ansi_after;
  } cases[] = {
      {"1", {25}, -1, 1},
      {"5Z71", {25}, -1, 1},           // not choices: the next key, no redraw
      {"4N1", {25, 35}, -1, 1},        // the quit question refused
      {"4xY", {25, 35}, 3, 1},         // quit before playing
      {"A1", {25, 25}, -1, 2},         // colour to monochrome, menu again
      {"AA1", {25, 25, 25}, -1, 1},    // and back
      {"2 1", {25, 26, 25}, -1, 1},    // the standings, then the menu again
      {"3x1", {25, 18, 20, 25}, -1, 1},  // the instructions, then the menu again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    GameFixture f;
    f.returning_player(1000);
    f.dir.write("RATLBONE.HPS", "How to play\r\n");
    f.link.keys(c.keys);
    EXPECT_EQ(run_menu(f), c.result);
    EXPECT_TRUE(f.link.script_empty());
    EXPECT_EQ(f.screens(), c.screens);
    EXPECT_EQ(f.s.d.ansi_mode, c.ansi_after);
    EXPECT_FALSE(f.s.d.hotkey_mode);
    if (c.result == 3) {
      EXPECT_EQ(f.s.d.exit_reason, 3);
    }
  }
}

TEST(MenuOpening, AKeyDuringTheDisplayIsTheFirstChoice) {
  GameFixture f;
  f.link.keys("1", 0);
  EXPECT_EQ(run_menu(f), -1);
  EXPECT_TRUE(f.link.script_empty());
  EXPECT_TRUE(f.screens().empty()) << "the display stopped before its text";
  EXPECT_FALSE(f.s.d.hotkey_mode);
}

TEST(MenuQuit, RefusingTheQuitErasesTheQuestion) {
  GameFixture f;
  f.link.keys("5N");  // digits are not answers here
  quit_before_playing(f.g);
  EXPECT_NE(f.link.sent.find("\x1b[17;25H" + std::string(40, ' ')), std::string::npos);

  // With the shipped question over a full row 17: the question's forty
  // columns are blank again, and what is either side of them stays.
  GameFixture g;
  std::ifstream in(std::string(RB_ASSET_DIR) + "/RATLBONE.SLB", std::ios::binary);
  g.dir.write("RATLBONE.SLB", std::string(std::istreambuf_iterator<char>(in), {}));
  print_at(g.s, 17, 1, 7, 0, std::string(79, 'x'));
  g.link.keys("N");
  quit_before_playing(g.g);
  ASSERT_NE(g.link.sent.find("Leave without playing?"), std::string::npos) << "the question was not asked";
  EXPECT_EQ(g.text_at(17, 25, 40), std::string(40, ' '));
  EXPECT_EQ(g.text_at(17, 1, 24), std::string(24, 'x'));
  EXPECT_EQ(g.text_at(17, 65, 15), std::string(15, 'x'));
}

TEST(MenuQuit, AfterPlayingTheStandingsMayBeShownFirst) {
  for (bool standings : {false, true}) {
    GameFixture f;
    f.returning_player(4321);
    f.s.d.clock_shown = -1;
    f.link.keys(standings ? "Y " : "N");
    int reason = 0;
    try {
      quit_after_playing(f.g);
    } catch (const SessionEnd& e) {
      reason = e.reason;
    }
    EXPECT_EQ(reason, 4);
    EXPECT_EQ(f.s.d.exit_reason, 4);
    EXPECT_FALSE(f.s.d.clock_shown);
    EXPECT_EQ(f.screens(), (standings ? std::vector<int>{41, 26} : std::vector<int>{41}));
    // The standings are shown from the saved record.
    const auto stored = PlayerRecord::decode(f.dir.read("RATLBONE.DAT"));
    EXPECT_EQ(stored.month_score, standings ? to_fixed(4321) : 0);
  }
}

TEST(CalendarGrid, SevenColumnsOfFourFromSunday) {
  struct Case {
    int16_t day, first_weekday, row, col;
  } cases[] = {
      {1, 6, 7, 43}, {2, 6, 8, 19}, {31, 6, 12, 23},  // a month starting on Saturday
      {1, 0, 7, 19}, {7, 0, 7, 43}, {8, 0, 8, 19}, {31, 0, 11, 27},
      {1, 2, 7, 27}, {23, 2, 10, 31},
  };
  for (const Case& c : cases)
    EXPECT_EQ(calendar_cell(c.day, c.first_weekday), (CalendarCell{c.row, c.col}))
        << "day " << c.day << " from weekday " << c.first_weekday;
}

TEST(CalendarGrid, StatusOfADay) {
  PlayerRecord p;
  for (auto& h : p.hands_allowed) h = 10;
  p.played_flags[3] = -1, p.hands_played[3] = 10;  // played out
  p.played_flags[4] = -1, p.hands_played[4] = 3;   // hands left
  p.played_flags[6] = 1, p.hands_played[6] = 10;   // an edited flag, no hands left
  p.played_flags[7] = -1, p.hands_played[7] = 12;  // more played than allowed
  struct Case {
    int16_t day;
    bool future;
    int16_t status;
  } cases[] = {{3, false, -1}, {4, false, 2}, {5, false, 0}, {6, false, 1}, {7, false, -1},
               {11, false, 1}, {11, true, 0}, {10, false, 0}};
  for (const Case& c : cases) EXPECT_EQ(day_status(p, c.day, c.future, 10), c.status) << c.day;
}

// August 2026 begins on a Saturday; today is the 10th.
void august(GameFixture& f) {
  f.clock.set(2026, 8, 10, 12 * 3600.0);
  f.g.t.today = 10;
  PlayerRecord& p = f.g.player;
  for (auto& h : p.hands_allowed) h = 10;
  p.played_flags[3] = -1, p.hands_played[3] = 10;
  p.played_flags[4] = -1, p.hands_played[4] = 3;
  p.played_flags[10] = -1, p.hands_played[10] = 10;
}

TEST(CalendarGrid, DrawsTheMonthWithMarksAndToday) {
  GameFixture f;
  august(f);
  f.link.keys("N");
  EXPECT_EQ(month_calendar(f.g, false, 2, 10), 0);
  EXPECT_EQ(f.screens(), (std::vector<int>{53, 30, 31}));
  EXPECT_EQ(f.text_at(3, 25, 15), "Month Of August");
  EXPECT_EQ(f.fg_at(3, 25), 14);
  EXPECT_EQ(f.text_at(14, 18, 2), "02");
  EXPECT_EQ(f.text_at(7, 43, 3), " 1o");
  EXPECT_EQ(f.text_at(8, 19, 3), " 2o");
  struct Mark {
    int16_t day;
    const char* text;
    int colour;
  } marks[] = {{3, " 3x", 12}, {4, " 4h", 14}, {5, " 5o", 2}, {10, "10x", 12}, {11, "11u", 5}, {31, "31u", 5}};
  for (const Mark& m : marks) {
    const CalendarCell at = calendar_cell(m.day, 6);
    EXPECT_EQ(f.text_at(at.row, at.col, 3), m.text);
    EXPECT_EQ(f.fg_at(at.row, at.col + 2), m.colour) << m.day;
    EXPECT_EQ(f.bg_at(at.row, at.col + 2), 0) << m.day;
    // Today's number is black on light grey, the others white on black.
    EXPECT_EQ(f.fg_at(at.row, at.col + 1), m.day == 10 ? 0 : 15) << m.day;
    EXPECT_EQ(f.bg_at(at.row, at.col + 1), m.day == 10 ? 7 : 0) << m.day;
  }
}

TEST(CalendarGrid, TitleColumnByMonth) {
  const std::pair<int, int> cols[] = {{1, 25}, {5, 26}, {6, 26}, {7, 26}, {9, 23}, {12, 25}};
  for (auto [month, col] : cols) {
    GameFixture f;
    f.clock.set(2026, month, 1, 12 * 3600.0);
    f.link.keys("N");
    month_calendar(f.g, false, 0, 1);
    EXPECT_EQ(f.text_at(3, col, 9), "Month Of ") << month;
  }
}

TEST(CalendarGridChoice, RefusedAndAcceptedDays) {
  struct Case {
    int month;
    bool future;
    const char* keys;
    int16_t chosen;
    int refusals;
  } cases[] = {
      {8, false, "5Y11\r3\r4\r", 4, 2},   // after today, played out: refused; hands left: taken
      {8, false, "Y12\r5\r", 5, 1},
      {8, true, "Y12\r", 12, 0},
      {8, false, "Y0\r", 0, 0},
      {8, false, "Y\r", 0, 0},
      {9, true, "Y31\r30\r", 30, 1},      // a 30-day month
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    GameFixture f;
    august(f);
    f.clock.set(2026, c.month, 10, 12 * 3600.0);
    f.link.keys(c.keys);
    EXPECT_EQ(month_calendar(f.g, c.future, 1, 10), c.chosen);
    EXPECT_TRUE(f.link.script_empty());
    EXPECT_EQ(f.screens(), (std::vector<int>{53, 30, 31, 32}));
    if (c.chosen) {
      EXPECT_EQ(f.g.player.played_flags[static_cast<size_t>(c.chosen)], -1);
    }
    size_t blanked = 0;
    for (size_t at = f.link.sent.find("\x1b[20;27H  "); at != std::string::npos;
         at = f.link.sent.find("\x1b[20;27H  ", at + 1))
      ++blanked;
    EXPECT_EQ(blanked, static_cast<size_t>(c.refusals));
    // The day is asked for in a two-digit field at row 15, column 78.
    EXPECT_NE(f.link.sent.find("\x1b[15;78H  "), std::string::npos);
  }
}

TEST(CalendarGridChoice, ASysopChatAtTheDayQuestionAsksForTheDayAgain) {
  GameFixture f;
  august(f);
  f.link.keys("Y");
  // F7 opens the chat while the caller waits at the day's field, Esc closes it.
  f.console.after_caller = {std::string("\0A", 2), "\x1b"};
  f.console.caller_then = "4\r";
  EXPECT_EQ(month_calendar(f.g, false, 1, 10), 4);
  EXPECT_TRUE(f.link.script_empty());
  EXPECT_EQ(f.screens(), (std::vector<int>{53, 30, 31, 32, 22}));
  EXPECT_EQ(f.g.player.played_flags[4], -1);
}

}  // namespace
}  // namespace rb::test
