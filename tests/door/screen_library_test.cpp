/*
 * Exercises the screen library from its raw index up to a finished display: entries are encoded
 * and looked up, the embedded colour, position and macro codes are turned into caller bytes and
 * local cells, and whole screens are read from a file in the test's directory. Session state such
 * as colours and cursor survives from one display to the next within a test, so later expectations
 * build on earlier ones. The last tests cover what interrupts or surrounds a display: hot keys, a
 * library held by another node, and a program end after the screen.
 */
#include "door/screen_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <span>

#include "door/output.h"
#include "game/table.h"
#include "library_fixture.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "support/test_session.h"

namespace rb {
namespace {

using test::esc;

// Builds ESC, a letter and one raw byte: code('F', 14) ends in byte 0x0E, not in the digits 14.
// Position codes need a second byte appended by hand.
std::string code(char c, int value) { return std::string("\x1b") + c + static_cast<char>(value); }

class ScreenLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    t.make_remote();
    s.cfg.bbs_name = "The Den";
    s.cfg.bbs_type = "Wildcat";
    s.cfg.sysop_name = "Bob";
    s.d.copyright_text = "(c) the authors";
  }
  // Drains the link first, so the result holds only the bytes this text caused; the screen and
  // colours are not reset.
  std::string shown(const std::string& text) {
    t.link.take();
    show_screen_text(s, text);
    return t.link.take();
  }
  test::TempDir& dir() { return t.dir; }
  test::TestSession t;
  Session& s = t.s;
};

TEST_F(ScreenLibrary, IndexEntriesRoundTripAndBoundsAreChecked) {
  ScreenIndexEntry e{-2, 70000, "a name"};
  // An entry is two little-endian 32-bit numbers and a name padded with blanks to 20, so 4 + 4 +
  // 20 = 28 bytes. 70000 is 0x00011170, stored as 70 11 01 00.
  std::string b = encode_index_entry(e);
  ASSERT_EQ(b.size(), 28u);
  EXPECT_EQ(b.substr(0, 8), std::string("\xfe\xff\xff\xff\x70\x11\x01\x00", 8));
  ScreenIndexEntry back = parse_index_entry(b);
  EXPECT_EQ(back.start, -2);
  EXPECT_EQ(back.length, 70000);
  EXPECT_EQ(back.name, "a name              ");

  std::string lib = test::make_library({"one", "", "three"});
  EXPECT_EQ(screen_text(lib, 1), "one");
  EXPECT_EQ(screen_text(lib, 2), "");
  EXPECT_EQ(screen_text(lib, 3), "three");
  EXPECT_EQ(screen_text(lib, 0), std::nullopt);
  EXPECT_EQ(screen_text(lib, -5), std::nullopt);
  EXPECT_EQ(screen_text(lib, 4), std::nullopt);  // reads the text bytes as an entry
  // Entry 2 takes up bytes 28 to 55, so a file cut at 50 bytes holds only part of it.
  EXPECT_EQ(screen_text(lib.substr(0, 50), 2), std::nullopt);
  EXPECT_EQ(screen_text("", 1), std::nullopt);

  // Swaps the first entry for one with the given start and length, leaving the texts alone. Starts
  // count from 1, so a start equal to the file size still names the last byte, the e of "three",
  // while a length of 2 from there runs past the end.
  auto with_entry = [&](int32_t start, int32_t length) {
    std::string l = lib;
    l.replace(0, 28, encode_index_entry({start, length, ""}));
    return l;
  };
  EXPECT_EQ(screen_text(with_entry(0, 1), 1), std::nullopt);
  EXPECT_EQ(screen_text(with_entry(-100, 1), 1), std::nullopt);
  EXPECT_EQ(screen_text(with_entry(1, -1), 1), std::nullopt);
  EXPECT_EQ(screen_text(with_entry(static_cast<int32_t>(lib.size()), 2), 1), std::nullopt);
  EXPECT_EQ(screen_text(with_entry(static_cast<int32_t>(lib.size()), 1), 1), "e");
  // The sum of start and length does not fit in 32 bits here; the check must still refuse it.
  EXPECT_EQ(screen_text(with_entry(INT32_MAX, INT32_MAX), 1), std::nullopt);
}

TEST_F(ScreenLibrary, ColourCodesSplitThePlainText) {
  EXPECT_EQ(shown("ab" + code('F', 14) + "c"), "ab" + esc("[1;33m") + "c");
  // A colour may also be written as a digit character: '0' is byte 48 but selects colour 0.
  EXPECT_EQ(shown(code('F', '0') + code('B', '0')), esc("[0;30m") + esc("[40m"));
  EXPECT_EQ(s.d.cur_fg, 0);
  EXPECT_EQ(shown(code('B', 4) + code('F', 15) + "x"), esc("[41m") + esc("[1;37m") + "x");
  EXPECT_EQ(s.d.cur_bg, 4);
  // The clear takes the background left by the code before, 4, and sends no cursor position of its
  // own.
  EXPECT_EQ(shown(code('F', 16)), esc("[41m") + esc("[2J"));
}

TEST_F(ScreenLibrary, PositionAndCursorForwardCodes) {
  EXPECT_EQ(shown(std::string("\x1bP") + char(12) + char(40) + "here"), esc("[12;40H") + "here");
  EXPECT_EQ(s.screen.row_text(12).substr(39, 4), "here");
  // The text "here" filled columns 40 to 43, so the a lands in column 44, which is index 43 of the
  // row.
  EXPECT_EQ(shown("a" + code('J', 5) + "b"), "a" + esc("[5C") + "b");
  EXPECT_EQ(s.screen.row_text(12).substr(43, 7), "a     b");

  // Moves off the screen are ignored; the text still shows where the cursor is.
  for (auto [r, c] : {std::pair{0, 5}, {26, 5}, {5, 0}, {5, 81}, {255, 255}}) {
    EXPECT_EQ(shown(std::string("\x1bP") + char(r) + char(c) + "z"), "z") << r << "," << c;
  }
}

TEST_F(ScreenLibrary, StrayEscapesAndTruncatedCodesAreHarmless) {
  // For an unknown letter only the ESC is dropped and the letter is shown; a known code cut off by
  // the end of the text vanishes together with its letter.
  EXPECT_EQ(shown("ab\x1bXcd"), "abXcd");
  EXPECT_EQ(shown("ab\x1b"), "ab");
  EXPECT_EQ(shown("ab\x1b" "F"), "ab");
  EXPECT_EQ(shown("ab\x1bP\x05"), "ab");
  EXPECT_EQ(shown("\x1b\x1b" "Xa"), "Xa");  // the first ESC is dropped, the second starts no code
  EXPECT_EQ(shown("\x1b\x1b" "F\x0e" "a"), esc("[1;33m") + "a");
}

TEST_F(ScreenLibrary, MacrosAreReplacedAtTheirWidth) {
  // The field width is the length of the whole macro, both @ signs included: "@BBS@" is 5 wide, so
  // "The Den" is cut to "The D". An unknown name leaves blanks of that width, which keeps the
  // layout in place.
  struct Case {
    const char* macro;
    const char* value;
  } cases[] = {
      {"@BBS@", "The D"},                         // cut
      {"@SYSOP@", "Bob    "},                     // padded
      {"@~BBSTYPE      @", "    Wildcat     "},   // centred: start (16 - 7 + 1) / 2 = 5
      {"@BBSTYPE@", "Wildcat  "},                 // BBSTYPE is found before BBS
      {"@GAMENAME     @", "Rattle-Bones   "},
      {"@VERSION  @", "Version 1.3"},
      {"@COPYRIGHT@", "(c) the aut"},
      {"@FN @", "RATLB"},
      {"@nothing@", "         "},
      {"@@", "  "},
      {"@ADJ@", "20"},                            // its own width
      {"@~ADJ         @", "20"},
  };
  s.d.midnight_minutes = 20;
  for (const auto& c : cases) EXPECT_EQ(expand_macro(s, c.macro), c.value) << c.macro;
  s.cfg.bbs_name = "Nine Char";
  // Centring would give (7 - 9 + 1) / 2 = 0 here, so the start has to be held at column 1.
  EXPECT_EQ(expand_macro(s, "@~BBS~@"), "Nine Ch");  // start 1, cut to 7

  EXPECT_EQ(shown("[@SYSOP@]"), "[Bob    ]");
  EXPECT_EQ(shown("x@SYSOP no end"), "x@SYSOP no end");
}

TEST_F(ScreenLibrary, PlainRunsGoOutInOneSend) {
  t.link.take();
  const int before = t.link.sends;
  // Line ends do not split a run; only a code does, so each stretch of text between codes costs
  // one send.
  show_screen_text(s, "line one\r\nline two\r\n" + code('F', 14) + "more text" + code('P', 3) + char(1) +
                          "end");
  // "line one...", the colour, "more text", the position, "end".
  EXPECT_EQ(t.link.sends - before, 5);
}

TEST_F(ScreenLibrary, ShowScreenReadsTheNumberedScreen) {
  dir().write("RATLBONE.SLB", test::make_library({"first", "second" + code('F', 10) + "!"}));
  s.screen.move_to(5, 5);
  s.screen.print("old");
  t.link.take();
  // The last argument asks for a clear first: -1 sends background, clear and home before the text,
  // 0 draws over what is there from the current cursor.
  show_screen(s, 2, -1);
  EXPECT_EQ(t.link.take(), esc("[40m") + esc("[2J") + esc("[1;1H") + "second" + esc("[1;32m") + "!");
  EXPECT_EQ(s.screen.row_text(1).substr(0, 7), "second!");
  EXPECT_EQ(s.screen.cell(5, 5).ch, ' ');

  s.cfg.multi_node = -1;  // opened shared
  show_screen(s, 1, 0);
  EXPECT_EQ(t.link.take(), "first");
}

TEST_F(ScreenLibrary, BadLibrariesRaiseRunTimeErrors) {
  // Turns the outcome into a number: the code of the error raised, or 0 when the screen was shown.
  auto error_of = [&](int number) {
    try {
      show_screen(s, static_cast<int16_t>(number), 0);
    } catch (const RuntimeError& e) {
      return e.code();
    }
    return 0;
  };
  EXPECT_EQ(error_of(1), 53);  // no library

  std::string lib = test::make_library({"one", "two"});
  dir().write("RATLBONE.SLB", lib);
  EXPECT_EQ(error_of(0), 62);
  EXPECT_EQ(error_of(-3), 62);
  EXPECT_EQ(error_of(3), 62);
  EXPECT_EQ(error_of(500), 62);

  // Starts from the good library each time and damages only its first entry, so one case cannot
  // affect the next.
  auto entry = [&](int32_t start, int32_t length) {
    std::string l = lib;
    l.replace(0, 28, encode_index_entry({start, length, ""}));
    dir().write("RATLBONE.SLB", l);
    return error_of(1);
  };
  EXPECT_EQ(entry(static_cast<int32_t>(lib.size()), 10), 62);  // beyond the end
  EXPECT_EQ(entry(-7, 3), 62);
  EXPECT_EQ(entry(0, 3), 62);
  EXPECT_EQ(entry(1, 32768), 62);  // longer than a screen may be
  EXPECT_EQ(entry(1, -1), 62);
  // The control case: two entries take 56 bytes, so the first text starts at 57 and its 3 bytes
  // are "one".
  EXPECT_EQ(entry(57, 3), 0);
}

TEST_F(ScreenLibrary, HotKeyStopsTheDisplay) {
  // Colour codes split the text into several prints, and a key is read after each, which gives the
  // display its places to stop.
  test::write_library_with(dir(), 27, "Menu" + code('F', 14) + "1) Play" + code('F', 7) + "2) Quit");
  s.d.hotkey_mode = -1;
  s.d.hot_keys = "1234567A";

  // The clear reads the x; the later prints find nothing waiting and leave in_key empty.
  t.link.type("x");  // not a hot key: the display goes on
  show_screen(s, 27, -1);
  EXPECT_EQ(s.d.in_key, "");
  EXPECT_NE(t.link.take().find("2) Quit"), std::string::npos);

  // A hot key typed while the screen is drawn: read after the "Menu" print.
  t.link.type("x3");
  show_screen(s, 27, -1);
  EXPECT_EQ(s.d.in_key, "3");
  std::string sent = t.link.take();
  EXPECT_NE(sent.find("Menu"), std::string::npos);
  EXPECT_EQ(sent.find("1) Play"), std::string::npos);

  // One already waiting is read by the clear and stops the display there.
  t.link.type("3");
  show_screen(s, 27, -1);
  EXPECT_EQ(s.d.in_key, "3");
  EXPECT_EQ(t.link.take().find("Menu"), std::string::npos);

  // Nor is a hot key lost when the print before a macro reads it.
  test::write_library_with(dir(), 27, "Menu @SYSOP@ more" + code('F', 7) + "2) Quit");
  // The clear takes the x and the print of "Menu " takes the 2, so the macro's text must not
  // follow.
  t.link.type("x2");
  show_screen(s, 27, -1);
  EXPECT_EQ(s.d.in_key, "2");
  EXPECT_EQ(t.link.take().find("Bob"), std::string::npos);

  // A key left from before the display does not stop it.
  test::write_library_with(dir(), 27, "Menu" + code('F', 14) + "1) Play" + code('F', 7) + "2) Quit");
  s.d.in_key = "1";
  show_screen(s, 27, 0);
  EXPECT_NE(t.link.take().find("2) Quit"), std::string::npos);
  EXPECT_EQ(s.d.in_key, "");
}

// A clock that lets the test act each time the door pauses.
struct HookedClock : FakeClock {
  // Runs the hook before the fake wait. The test for an empty hook matters, because calling an
  // empty std::function throws.
  bool wait(std::span<pollfd> fds, double seconds) override {
    if (on_wait) on_wait();
    return FakeClock::wait(fds, seconds);
  }
  std::function<void()> on_wait;
};

TEST(ScreenLibraryLock, ANodeHoldingTheLibraryIsWaitedFor) {
  test::TempDir dir;
  HookedClock clock;
  FakeLink link;
  ScriptedConsole console;
  ScriptedRandom random;
  // The session is built by hand because it needs the hooked clock; it is declared after the
  // objects it is given, so that they outlive it.
  Session s(console, link, clock, random);
  set_identity(s);
  s.d.local_mode = -1;
  s.cfg.multi_node = -1;
  test::write_library_with(dir, 2, "shown after the wait");

  File holder = File::open("RATLBONE.SLB", Access::Read, Share::Exclusive);
  int pauses = 0;
  // The holder lets go during the third pause, so the next attempt succeeds and exactly 3 pauses
  // are counted. The retry counter must be back at 0 afterwards, or the next wait would start with
  // fewer tries left.
  clock.on_wait = [&] {
    if (++pauses == 3) holder.close();
  };
  show_screen(s, 2, 0);
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(s.screen.row_text(1).substr(0, 20), "shown after the wait");
  EXPECT_EQ(s.d.lock_retries, 0);
}

// Counts this process's open descriptors that point at the library, using Linux's /proc. Links are
// read with an error code instead of an exception, so a descriptor that cannot be resolved is
// skipped.
int open_library_handles() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(e.path(), ec);
    if (!ec && target.filename() == "RATLBONE.SLB") ++n;
  }
  return n;
}

TEST_F(ScreenLibrary, EndAfterScreenEndsTheProgramWithTheFileClosed) {
  test::write_library_with(dir(), 10, code('F', 12) + code('B', 4) + "Fatal");
  s.d.end_after_screen = -1;
  // The screen leaves colour 12 on 4 behind; ending must put back 7 on 0 and close the file even
  // though the call leaves by an exception.
  EXPECT_THROW(show_screen(s, 10, -1), ProgramEnd);
  EXPECT_EQ(s.screen.row_text(1).substr(0, 5), "Fatal");
  EXPECT_EQ(s.screen.foreground(), 7);
  EXPECT_EQ(s.screen.background(), 0);
  EXPECT_EQ(open_library_handles(), 0);

  // Also when a hot key cut the screen short.
  s.d.hotkey_mode = -1;
  s.d.hot_keys = "Q";
  t.link.type("Q");
  EXPECT_THROW(show_screen(s, 10, -1), ProgramEnd);
}

}  // namespace
}  // namespace rb
