// The local console's drawing read back through a real terminal emulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "e2e/support/terminal.h"
#include "platform/console.h"

namespace e2e {
namespace {

// Checks that what the console draws for a Screen is what a terminal ends up showing. Each test
// edits the Screen, then present() has the console write it into a pipe and feeds those bytes to
// the emulator. expect_same() then compares the two cell by cell, along with the cursor.
class ConsoleRender : public ::testing::Test {
 protected:
  ConsoleRender() {
    EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
    console_ = rb::make_terminal_console(-1, fds_[1]);
  }
  ~ConsoleRender() override {
    // The console goes first, while the descriptor it was given is still open; as a member it
    // would otherwise outlive both closes.
    console_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void present() {
    console_->present(screen_);
    char buf[65536];
    pollfd p{fds_[0], POLLIN, 0};
    // The zero timeout ends the loop once the pipe is empty; a bare read would block, since this
    // process still holds the write end.
    while (::poll(&p, 1, 0) > 0) {
      ssize_t n = ::read(fds_[0], buf, sizeof buf);
      if (n <= 0) break;
      term_.feed(std::string_view(buf, static_cast<size_t>(n)));
    }
  }
  // Every cell of the terminal against the Screen.
  void expect_same() {
    int wrong = 0;
    for (int r = 1; r <= rb::Screen::kRows; ++r) {
      for (int c = 1; c <= rb::Screen::kCols; ++c) {
        rb::Cell want = screen_.cell(r, c);
        TermCell got = term_.cell(r, c);
        std::string glyph = want.ch == 0 ? " " : cp437_char(want.ch);
        // The attribute's low four bits are the foreground and the high four the background: 0x4E
        // is 14 on 4.
        if (got.ch != glyph || got.fg != (want.attr & 15) || got.bg != (want.attr >> 4)) {
          if (++wrong <= 5)
            ADD_FAILURE() << "cell " << r << "," << c << ": want " << glyph << " " << (want.attr & 15)
                          << "/" << (want.attr >> 4) << ", got " << got.ch << " " << got.fg << "/"
                          << got.bg;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << term_.dump();
    EXPECT_EQ(term_.cursor_row(), screen_.row());
    EXPECT_EQ(term_.cursor_col(), screen_.col());
  }

  int fds_[2] = {-1, -1};
  rb::Screen screen_;
  Terminal term_{25, 80, Terminal::Input::Utf8};
  std::unique_ptr<rb::Console> console_;
};

TEST_F(ConsoleRender, EveryCharacterInEveryColourPair) {
  for (int i = 0; i < 256; ++i) {
    // Character 200 lands at row 4, column 9, with attribute 55; the '#' with attribute 200 goes
    // to row 9.
    int r = 1 + i / 64, c = 1 + i % 64;
    screen_.set_cell(r, c, rb::Cell{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i)});
    screen_.set_cell(r + 5, c, rb::Cell{'#', static_cast<uint8_t>(i)});
  }
  screen_.set_cell(25, 80, rb::Cell{0xDB, 0x4E});  // the last cell must not scroll
  screen_.move_to(12, 34);
  present();
  expect_same();
}

// The emulator keeps the first frame, so a change the console failed to send would show up as a
// stale cell.
TEST_F(ConsoleRender, LaterChangesLandOnTopOfTheFirstFrame) {
  screen_.set_colours(15, 1);
  screen_.clear_window();
  screen_.print("\xC9\xCD\xCD\xBB Rattle");
  present();
  expect_same();

  screen_.set_window(1, 25);
  screen_.move_to(25, 1);
  screen_.set_colours(0, 7);
  screen_.print(std::string(80, '\xB1'));  // wraps at column 80 and scrolls the window
  screen_.scroll(3, 10, 8, 40, -2, 0x2A);
  screen_.set_cell(1, 1, rb::Cell{'x', 0x07});
  screen_.move_to(4, 5);
  present();
  expect_same();
  present();  // nothing changed
  expect_same();
}

}  // namespace
}  // namespace e2e
