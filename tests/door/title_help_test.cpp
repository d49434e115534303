/*
 * Checks how ANSI bytes are turned into cells on a local screen, and how the title picture, the
 * window scroll, the shutter wipe and paged help build on that. The first two tests feed byte
 * strings straight to a Screen. The rest share a fixture whose session has a fake link: keys are
 * queued on it first, the call under test consumes them, and the sent bytes or the session's
 * screen are compared afterwards.
 */
#include "door/title_help.h"

#include <gtest/gtest.h>

#include "door/input.h"
#include "start_fixture.h"

namespace rb {
namespace {

using test::esc;

// Each case feeds its bytes to a new screen and looks at one cell, with rows and columns counted
// from 1. Reverse video is a lasting state: after 7, choosing foreground 34 gives 0x10, because
// the blue lands in the background.
TEST(TitleHelpAnsi, LocalScreenFollowsTheSequences) {
  struct Case {
    std::string bytes;
    int row, col;
    char ch;
    // Low four bits foreground with brightness, next three background, top bit blink. ANSI colour
    // numbers are reordered: 1;31 is bright red, 8 + 4 = 0x0C, and 44;33 is 0x10 + 6 = 0x16.
    uint8_t attr;
  } cases[] = {
      {"A", 1, 1, 'A', 0x07},
      {esc("[1;31mA"), 1, 1, 'A', 0x0C},
      {esc("[0;44;33mB"), 1, 1, 'B', 0x16},
      {esc("[1;32m") + esc("[0mC"), 1, 1, 'C', 0x07},
      {esc("[5;10HX"), 5, 10, 'X', 0x07},
      {esc("[7;3fX"), 7, 3, 'X', 0x07},
      {esc("[HX"), 1, 1, 'X', 0x07},
      {"ab" + esc("[2DX"), 1, 1, 'X', 0x07},
      {esc("[3BY"), 4, 1, 'Y', 0x07},
      {esc("[5;5H") + esc("[2AY"), 3, 5, 'Y', 0x07},
      {esc("[10CZ"), 1, 11, 'Z', 0x07},
      {esc("[99;99HE"), 23, 80, 'E', 0x07},  // kept inside the text window
      {"P" + esc("[s") + esc("[5;5HQ") + esc("[uR"), 1, 2, 'R', 0x07},
      {"line1\r\nline2", 2, 1, 'l', 0x07},
      {"ab\bX", 1, 2, 'X', 0x07},
      {"\tT", 1, 9, 'T', 0x07},
      {esc("[?7h") + esc("[=3h") + "ok", 1, 1, 'o', 0x07},
      {esc("[7m") + esc("[34mV"), 1, 1, 'V', 0x10},
      {esc("[5;47mK"), 1, 1, 'K', 0xF7},
  };
  for (const auto& c : cases) {
    Screen screen;
    ansi_to_screen(screen, c.bytes);
    EXPECT_EQ(screen.cell(c.row, c.col), (Cell{static_cast<uint8_t>(c.ch), c.attr})) << c.bytes;
  }
}

TEST(TitleHelpAnsi, ClearsAndSequencesInPieces) {
  Screen screen;
  AnsiWriter w(screen);
  w.feed("XXXXXXXX" + esc("[1;3H") + esc("[K"));
  EXPECT_EQ(screen.row_text(1).substr(0, 4), "XX  ");
  // One writer must remember a half-read sequence between feeds. The erase left the cursor at
  // column 3, so G lands there in bright green.
  w.feed("\x1b[1");
  w.feed(";32");
  w.feed("mG");
  EXPECT_EQ(screen.cell(1, 3), (Cell{'G', 0x0A}));
  w.feed(esc("[2J"));
  EXPECT_EQ(screen.row_text(1), std::string(80, ' '));
  EXPECT_EQ(screen.row(), 1);

  // Garbage never leaves the screen or the window.
  std::string junk;
  // 131 is odd, so every 256 steps produce each byte value once, escape included, and the junk is
  // the same on each run.
  for (int k = 0; k < 20000; ++k) junk += static_cast<char>((k * 131 + 7) & 0xFF);
  w.feed(junk);
  EXPECT_LE(screen.row(), 23);
  EXPECT_EQ(screen.row_text(24), std::string(80, ' '));
}

class TitleHelp : public ::testing::Test {
 protected:
  TitleHelp() {
    // The markers make screens 18, 19 and 20 findable in the sent bytes, which is how the help
    // tests see the order of pages and prompts.
    test::write_marked_library(t.dir, {18, 19, 20});
    t.make_remote();
  }
  // A title file of n bytes: letters, then the end-of-file mark.
  void title(const std::string& name, size_t n) {
    std::string text;
    // Stops one letter short to leave room for the mark: n = 100 writes 99 letters and 0x1A.
    for (size_t k = 0; k + 1 < n; ++k) text += static_cast<char>('a' + k % 26);
    t.dir.write(name, text + "\x1a");
  }
  std::string shown(size_t n) {
    std::string text;
    for (size_t k = 0; k < n; ++k) text += static_cast<char>('a' + k % 26);
    return text;
  }
  test::TestSession t;
  // Refers into t, so it has to be declared after it.
  Session& s = t.s;
};

TEST_F(TitleHelp, PlainTitleIsLookedForInMonochrome) {
  title("RATLBONE.ANS", 100);
  s.d.ansi_mode = 2;
  show_title_file(s);
  EXPECT_EQ(t.link.sent, "");
}

TEST_F(TitleHelp, TitleGoesOutInTwentyThreePiecesAndTheRest) {
  title("RATLBONE.ANS", 100);
  t.link.type("xxs");  // one key looked at after each piece: stops after the third
  show_title_file(s);
  const std::string clear = esc("[40m") + esc("[2J") + esc("[1;1H");
  EXPECT_EQ(t.link.take(), clear + shown(12));
  EXPECT_TRUE(test::screen_shows(s.screen, shown(12)));  // no wipe after a stop
  EXPECT_EQ(t.clock.waited(), 0.0);

  t.link.sends = 0;
  show_title_file(s);
  EXPECT_EQ(t.link.take(), clear + shown(99));
  // 100 / 23 gives pieces of 4 bytes. They cover 92, leaving 8, of which the end-of-file mark is
  // not sent.
  EXPECT_EQ(t.link.sends, 2 + 23 + 1);  // the clear, 23 pieces of 4 and one of 7
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(s.screen.row_text(r), std::string(80, ' ')) << r;
}

TEST_F(TitleHelp, ShortTitleAndTheFirstClearTaken) {
  title("RATLBONE.ASC", 10);
  s.d.ansi_mode = 2;
  t.link.type("s");  // the 23 pieces are empty: the stop comes before any byte
  show_title_file(s);
  EXPECT_EQ(t.link.take(), esc("[40m") + esc("[2J") + esc("[1;1H"));

  // Only the first clear inside the file is dropped, since the door has already sent its own; the
  // second goes out unchanged.
  t.dir.write("RATLBONE.ANS", "ab" + esc("[2J") + "cd" + esc("[2J") + "e\x1a");
  s.d.ansi_mode = 1;
  show_title_file(s);
  EXPECT_EQ(t.link.take(), esc("[40m") + esc("[2J") + esc("[1;1H") + "abcd" + esc("[2J") + "e");
}

TEST_F(TitleHelp, WindowScroll) {
  struct Case {
    int16_t lines;
    char row1, row2;
  } cases[] = {{1, 'B', ' '}, {-1, ' ', 'A'}, {0, ' ', ' '}, {256, ' ', ' '}, {257, 'B', ' '}, {5, ' ', ' '}};
  for (const auto& c : cases) {
    s.screen.set_cell(1, 1, Cell{'A', 7});
    s.screen.set_cell(2, 1, Cell{'B', 7});
    scroll_window(s, 1, 1, 2, 1, c.lines, 0x1F);
    EXPECT_EQ(s.screen.cell(1, 1).ch, c.row1) << c.lines;
    EXPECT_EQ(s.screen.cell(2, 1).ch, c.row2) << c.lines;
  }
  EXPECT_EQ(s.screen.cell(1, 1).attr, 0x1F);
}

TEST_F(TitleHelp, ShutterWipeClearsOnlyTheTextRows) {
  for (int r = 1; r <= 25; ++r) {
    // The window is widened so that rows 24 and 25 can be filled too; it is put back to 23 rows
    // before the wipe.
    s.screen.set_window(1, 25);
    s.screen.move_to(r, 1);
    s.screen.print(std::string(80, '#'));
  }
  s.screen.set_window(1, 23);
  shutter_wipe(s);
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(s.screen.row_text(r), std::string(80, ' ')) << r;
  EXPECT_EQ(s.screen.cell(23, 80).attr, 0x07);
  EXPECT_EQ(s.screen.row_text(24), std::string(80, '#'));
  EXPECT_EQ(t.link.sent, "");
}

std::string help_text(int lines) {
  std::string text;
  // The padding keeps every label three characters long up to 99, so a search for one line cannot
  // match the start of another.
  for (int k = 1; k <= lines; ++k) text += "L" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "\r\n";
  return text;
}

// Forty lines make pages of 18, 18 and 4 on rows 4 to 21, so L40 falls on row 7. Screen 19 is the
// prompt between pages and screen 20 the one after the last.
TEST_F(TitleHelp, HelpIsPagedEighteenLinesAtATime) {
  t.dir.write("RATLBONE.HPS", help_text(40));
  t.link.type("xy" "z");
  show_help(s, 14);
  const std::string sent = t.link.take();
  auto at = [&](const std::string& what) { return sent.find(what); };
  EXPECT_LT(at(test::marker(18)), at("L01"));
  EXPECT_NE(at(esc("[4;1HL01")), std::string::npos);
  EXPECT_NE(at(esc("[21;1HL18")), std::string::npos);
  EXPECT_LT(at("L18"), at(test::marker(19)));
  EXPECT_LT(at(test::marker(19)), at("L19"));
  EXPECT_NE(at(esc("[4;1HL19")), std::string::npos);
  EXPECT_NE(at(esc("[7;1HL40")), std::string::npos);
  EXPECT_LT(at("L36"), sent.rfind(test::marker(19)));
  EXPECT_LT(sent.rfind(test::marker(19)), at("L37"));
  EXPECT_LT(at("L40"), at(test::marker(20)));
  EXPECT_EQ(sent.find(test::marker(19), at("L19") + 3) < at("L37"), true);
  EXPECT_EQ(t.link.input.size(), 0u);  // three prompts took the three keys
}

TEST_F(TitleHelp, HelpAbortAndCentring) {
  t.dir.write("RATLBONE.HPS", help_text(40));
  t.link.type("a");
  show_help(s, 15);
  std::string sent = t.link.take();
  EXPECT_NE(sent.find("L18"), std::string::npos);
  EXPECT_EQ(sent.find("L19"), std::string::npos);
  EXPECT_EQ(sent.find(test::marker(20)), std::string::npos);

  // The tilde becomes a space and counts in the width: 10 characters start at column (80 - 10) / 2
  // = 35. The next plain line keeps that column instead of returning to 1.
  t.dir.write("RATLBONE.HPS", "left\r\n~123456789\r\nafter\r\n~" + std::string(99, 'w') + "\r\n");
  t.link.type("x");
  show_help(s, 15);
  sent = t.link.take();
  EXPECT_NE(sent.find(esc("[4;1Hleft")), std::string::npos);
  EXPECT_NE(sent.find(esc("[5;35H 123456789")), std::string::npos);
  EXPECT_NE(sent.find(esc("[6;35Hafter")), std::string::npos);
  EXPECT_NE(sent.find(esc("[7;1H w")), std::string::npos);  // wider than the screen: from the left edge
}

TEST_F(TitleHelp, MissingHelpFileIsAnError) {
  int code = 0;
  try {
    show_help(s, 14);
  } catch (const RuntimeError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, kFileNotFound);
}

}  // namespace
}  // namespace rb
