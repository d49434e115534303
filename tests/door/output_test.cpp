/*
 * Pins down the exact bytes that door printing sends to a remote caller and, beside them, what the
 * same call leaves on the local screen. The fixture opens a remote session and drains the link;
 * taking from the link empties it, so an expectation covers just what was sent since the last
 * take, and the statements must stay in order. Colours and cursor carry over from one print to the
 * next, with -1 meaning leave as is. Further tests switch the session to local, monochrome,
 * exiting or hot-key mode through its data fields and check how the same calls change.
 */
#include "door/output.h"

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "support/test_session.h"

namespace rb {
namespace {

using test::esc;

class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    t.make_remote();
    t.link.take();
  }
  // The text travels in out_text rather than as an argument, and door_print empties it afterwards,
  // so it is set anew for each print.
  void print(int row, int col, int fg, int bg, int line_mode, const std::string& text) {
    s.d.out_text = text;
    door_print(s, static_cast<int16_t>(row), static_cast<int16_t>(col), static_cast<int16_t>(fg),
               static_cast<int16_t>(bg), static_cast<int16_t>(line_mode));
  }
  test::TestSession t;
  // Refers into t, so it has to be declared after it.
  Session& s = t.s;
};

TEST_F(Output, SendsColoursThenPositionThenTextAndMirrorsLocally) {
  print(5, 10, 14, 0, 0, "Hi");
  // Foreground 14 is 8 + 6: the 8 becomes the bold 1, and PC colour 6 becomes ANSI 33 because the
  // two numberings swap the red and blue bits. Locally the attribute is background * 16 +
  // foreground, here 0x0E.
  EXPECT_EQ(t.link.take(), esc("[1;33m") + esc("[40m") + esc("[5;10H") + "Hi");
  EXPECT_EQ(s.screen.cell(5, 10), (Cell{'H', 0x0E}));
  EXPECT_EQ(s.screen.cell(5, 11), (Cell{'i', 0x0E}));
  EXPECT_FALSE(s.screen.cursor_visible());
  EXPECT_EQ(s.d.out_text, "");
  EXPECT_EQ(s.d.cur_fg, 14);

  // With -1 throughout, no colour or position is sent; line mode 1 adds CR LF, which takes the
  // cursor from row 5 to column 1 of row 6.
  print(-1, -1, -1, -1, 1, "x");
  EXPECT_EQ(t.link.take(), "x\r\n");
  EXPECT_EQ(s.screen.row(), 6);
  EXPECT_EQ(s.screen.col(), 1);

  print(-1, -1, -1, -1, 0, "");
  EXPECT_EQ(t.link.take(), "");  // nothing at all

  print(12, 40, -1, -1, 0, "");
  EXPECT_EQ(t.link.take(), esc("[12;40H"));
  EXPECT_EQ(s.screen.row(), 12);
  EXPECT_EQ(s.screen.col(), 40);
}

TEST_F(Output, ColourSequencesAndBackgroundRepair) {
  // cur_bg is the background before the call. A foreground below 8 is sent with 0, which resets
  // the caller's background too, so one other than black has to be sent again: 4 comes back as 41
  // after 0;37. Foreground 17 sends no foreground, just the current background.
  struct Case {
    int cur_bg, fg, bg;
    std::string sent;
  } cases[] = {
      {0, 0, -1, esc("[0;30m")},
      {0, 1, 6, esc("[0;34m") + esc("[43m")},
      {0, 4, 3, esc("[0;31m") + esc("[46m")},
      {0, 9, 2, esc("[1;34m") + esc("[42m")},
      {0, 15, 7, esc("[1;37m") + esc("[47m")},
      {0, 6, 5, esc("[0;33m") + esc("[45m")},
      {0, 11, 1, esc("[1;36m") + esc("[44m")},
      {0, 13, 4, esc("[1;35m") + esc("[41m")},
      {4, 7, -1, esc("[0;37m") + esc("[41m")},  // normal intensity resets the background
      {4, 12, -1, esc("[1;31m")},               // bright ones do not
      {4, -1, -1, ""},
      {3, 17, -1, esc("[46m")},
      {0, -1, 9, ""},                           // out-of-range background: nothing
  };
  for (const auto& c : cases) {
    s.d.cur_bg = static_cast<int16_t>(c.cur_bg);
    set_colour(s, static_cast<int16_t>(c.fg), static_cast<int16_t>(c.bg));
    EXPECT_EQ(t.link.take(), c.sent) << c.cur_bg << " " << c.fg << " " << c.bg;
  }
}

TEST_F(Output, ClearScreenGoesInTheNewBackgroundAndSparesTheStatusLines) {
  s.screen.move_to(24, 1);
  s.screen.print("status");
  s.screen.move_to(3, 3);
  s.screen.print("old");
  // Foreground 16 is the clear code. The background goes out first so that the erased cells take
  // it: 1 * 16 + 7 gives 0x17, as far as row 23, column 80.
  print(1, 1, 16, 1, 0, "");
  EXPECT_EQ(t.link.take(), esc("[44m") + esc("[2J") + esc("[1;1H"));
  EXPECT_EQ(s.screen.cell(3, 3), (Cell{' ', 0x17}));
  EXPECT_EQ(s.screen.cell(23, 80).attr, 0x17);
  EXPECT_EQ(s.screen.row_text(24).substr(0, 6), "status");
  EXPECT_EQ(s.d.cur_fg, 7);  // a clear keeps the foreground
}

TEST_F(Output, CursorForwardCodeMovesTheCallerAndBlanksLocally) {
  s.screen.move_to(2, 1);
  s.screen.print("abcdefghijklmnop");
  s.screen.move_to(2, 1);
  // Twelve blanks overwrite a to l on the local screen, while the caller's cursor merely moves;
  // both end in column 13.
  print(-1, -1, -1, -1, 0, esc("J12"));
  EXPECT_EQ(t.link.take(), esc("[12C"));
  EXPECT_EQ(s.screen.row_text(2).substr(0, 16), std::string(12, ' ') + "mnop");
  EXPECT_EQ(s.screen.col(), 13);

  print(4, 4, -1, -1, 0, esc("J3"));  // replaces the position
  EXPECT_EQ(t.link.take(), esc("[3C"));
}

TEST_F(Output, BellRingsOnlyInLocalSessions) {
  print(-1, -1, -1, -1, 0, "\x07");
  EXPECT_EQ(t.link.take(), "");
  EXPECT_EQ(s.screen.bells(), 0);
  s.d.local_mode = -1;
  print(-1, -1, -1, -1, 0, "\x07");
  EXPECT_EQ(s.screen.bells(), 1);
  EXPECT_EQ(t.link.take(), "");
}

TEST_F(Output, LocalModeSendsNothing) {
  s.d.local_mode = -1;
  print(5, 10, 14, 1, 1, "Hi");
  clear_lines(s, 3, 1, 4);
  EXPECT_EQ(t.link.take(), "");
  EXPECT_EQ(t.link.sends, 0);
  EXPECT_EQ(s.screen.cell(5, 10), (Cell{'H', 0x1E}));
}

TEST_F(Output, MonochromeCaller) {
  s.d.ansi_mode = 2;
  // Foreground 12 is bright and turns into 15, background 1 into 0; the session stores the mapped
  // pair, not the one asked for.
  set_colour(s, 12, 1);
  EXPECT_EQ(t.link.take(), esc("[1;37m") + esc("[40m"));
  EXPECT_EQ(s.d.cur_fg, 15);
  EXPECT_EQ(s.d.cur_bg, 0);
  set_colour(s, 0, 7);
  EXPECT_EQ(t.link.take(), esc("[0;30m") + esc("[47m"));
  set_colour(s, 0, -1);  // a black foreground without a light grey background shows
  EXPECT_EQ(t.link.take(), esc("[0;37m") + esc("[47m"));
  set_colour(s, 3, 0);
  EXPECT_EQ(t.link.take(), esc("[0;37m") + esc("[40m"));
  set_colour(s, 8, 0);
  EXPECT_EQ(t.link.take(), esc("[1;30m") + esc("[40m"));
}

TEST_F(Output, MonochromeLocalAdapterShowsInverseVideo) {
  s.d.local_adapter = 2;
  print(1, 1, 14, 1, 0, "A");
  // The caller still gets full colour and only the local attribute is reduced: here the blue
  // background gives 0x70, while on black a bright foreground gives 0x0F and a normal one 0x07.
  EXPECT_EQ(t.link.take(), esc("[1;33m") + esc("[44m") + esc("[1;1H") + "A");
  EXPECT_EQ(s.screen.cell(1, 1).attr, 0x70);
  set_colour(s, 12, 0);
  EXPECT_EQ(s.screen.attribute(), 0x0F);
  set_colour(s, 2, 0);
  EXPECT_EQ(s.screen.attribute(), 0x07);
  set_colour(s, -1, 3);
  EXPECT_EQ(s.screen.attribute(), 0x07);
  set_colour(s, -1, 7);
  EXPECT_EQ(s.screen.attribute(), 0x77);
}

TEST_F(Output, MonochromeLocalClearStillClears) {
  s.d.local_adapter = 2;
  s.screen.move_to(5, 5);
  s.screen.print("x");
  set_colour(s, 16, 4);
  EXPECT_EQ(t.link.take(), esc("[41m") + esc("[2J"));
  EXPECT_EQ(s.screen.cell(5, 5).ch, ' ');
}

TEST_F(Output, ClearLinesBlanksToTheEndOfEachLine) {
  for (int r = 3; r <= 5; ++r) {
    s.screen.move_to(r, 1);
    s.screen.print(std::string(80, 'x'));
  }
  s.d.out_text = "left over";
  // Rows 3 to 4 inclusive are blanked from column 70, which is 80 - 69 = 11 blanks each. The
  // leftover text must be dropped, or it would turn up in a later print.
  clear_lines(s, 3, 70, 4);
  EXPECT_EQ(t.link.take(), esc("[3;70H") + esc("[K") + esc("[4;70H") + esc("[K"));
  EXPECT_EQ(s.screen.row_text(3), std::string(69, 'x') + std::string(11, ' '));
  EXPECT_EQ(s.screen.row_text(4), std::string(69, 'x') + std::string(11, ' '));
  EXPECT_EQ(s.screen.row_text(5), std::string(80, 'x'));
  EXPECT_EQ(s.d.out_text, "");
}

TEST_F(Output, ReadScreenCellSplitsTheAttribute) {
  // 0x9E is 9 * 16 + 14: the background keeps its top bit, so it can run to 15 instead of 7.
  s.screen.set_cell(7, 8, Cell{'Q', 0x9E});
  ScreenCellInfo c = read_screen_cell(s, 7, 8);
  EXPECT_EQ(c.character, 'Q');
  EXPECT_EQ(c.attribute, 0x9E);
  EXPECT_EQ(c.foreground, 14);
  EXPECT_EQ(c.background, 9);
}

TEST_F(Output, CarrierLossEndsTheSessionLocally) {
  // Screen 21 is shown once the line is gone. When the exception arrives the session is already
  // local and the window reaches down over the status lines, hence bottom row 25.
  test::write_library_with(t.dir, 21, "Gone");
  t.link.carrier_lost = true;
  s.d.out_text = "lost";
  try {
    door_print(s, 2, 2, 7, 0, 0);
    FAIL() << "no session end";
  } catch (const SessionEnd& e) {
    EXPECT_EQ(e.reason, 8);
    EXPECT_FALSE(e.forced);
  }
  EXPECT_TRUE(s.d.local_mode);
  EXPECT_EQ(s.d.exit_reason, 8);
  EXPECT_EQ(s.screen.window_bottom(), 25);
  EXPECT_EQ(s.screen.row_text(1).substr(0, 4), "Gone");
  EXPECT_EQ(t.link.take(), "");
}

TEST_F(Output, CarrierLossDuringTheSaveOnlyGoesLocal) {
  // With exiting set, the same loss must not throw, or it would break off the work under way: the
  // print finishes on the local screen and no exit reason is recorded.
  s.exiting = true;
  t.link.carrier_lost = true;
  print(2, 2, 7, 0, 0, "saving");
  EXPECT_TRUE(s.d.local_mode);
  EXPECT_EQ(s.d.exit_reason, 0);
  EXPECT_EQ(t.link.take(), "");
  EXPECT_EQ(s.screen.row_text(2).substr(1, 6), "saving");
}

TEST_F(Output, HotKeyModeReadsOneKeyAfterEveryPrint) {
  s.d.hotkey_mode = -1;
  t.link.type("3");
  print(-1, -1, -1, -1, 0, "a");
  EXPECT_EQ(s.d.in_key, "3");
  // No key is waiting now, so the read stores an empty string and the 3 from the earlier print
  // does not linger.
  print(-1, -1, -1, -1, 0, "b");
  EXPECT_EQ(s.d.in_key, "");
}

}  // namespace
}  // namespace rb
