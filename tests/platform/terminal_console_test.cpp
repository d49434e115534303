/*
 * Drives the terminal console through real pipes and pseudo-terminals, so both directions are
 * checked on actual bytes. The key tests write to the far end of a descriptor and collect keys
 * through next_key, which polls as the door's wait does; the drawing tests present a Screen and
 * compare the escape sequences that come out. A descriptor of -1 leaves out that side of the
 * console. The signal test changes state shared by the whole process and has to reset it before
 * the next console is made.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/signals.h"

namespace rb {
namespace {

// Owns both ends. Each close sets its end to -1, so a test can close one early and the destructor
// won't close that number again after something else has been given it.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0); }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (fd[0] >= 0) ::close(fd[0]);
    fd[0] = -1;
  }
  void close_write() {
    if (fd[1] >= 0) ::close(fd[1]);
    fd[1] = -1;
  }
  void put(const std::string& s) { ASSERT_EQ(::write(fd[1], s.data(), s.size()), ssize_t(s.size())); }
  // Everything written so far (the writer has finished its write).
  std::string drain() {
    std::string out;
    char buf[65536];
    for (;;) {
      // The write end is usually still open, so a read on an empty pipe would block; the zero
      // timeout makes "nothing there" the end of the output. Nothing reads while a frame is being
      // written, so the frame has to fit in the pipe's buffer.
      pollfd p{fd[0], POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return out;
      ssize_t n = ::read(fd[0], buf, sizeof buf);
      if (n <= 0) return out;
      out.append(buf, static_cast<size_t>(n));
    }
  }
  int fd[2] = {-1, -1};
};

// The test plays the user at `master` and the console is given `slave`. O_NOCTTY keeps either from
// becoming the test process's controlling terminal.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave, 0);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  int master = -1, slave = -1;
};

// Waits (bounded) until the console has a key, the way the door's wait does.
std::string next_key(Console& c) {
  for (int round = 0; round < 100; ++round) {
    if (c.key_waiting()) return c.read_key();
    pollfd p{c.input_fd(), POLLIN, 0};
    double d = c.pending_deadline();
    // The deadline is in seconds from now, negative when no sequence is pending. Adding 1 makes up
    // for the truncation: 0.0004 s would become 0 ms and spin, but waits 1 ms. With no deadline,
    // 100 rounds of 100 ms give up after about ten seconds.
    int ms = d >= 0 ? static_cast<int>(d * 1000) + 1 : 100;
    ::poll(&p, c.input_fd() >= 0 ? 1 : 0, ms);
  }
  return "(none)";
}

TEST(ConsoleKeys, TtyIsRawWhileOpenAndRestoredAfter) {
  Pty pty;
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    // The inner block matters: the console's destructor at its end is what puts the terminal
    // settings back for the comparison below.
    auto console = make_terminal_console(pty.slave, pty.slave, false);
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));

    // ^C is a key, Enter stays CR, and sequences split by the terminal
    // still decode.
    std::string typed = "\x03\r\x1b[2";
    ASSERT_EQ(::write(pty.master, typed.data(), typed.size()), ssize_t(typed.size()));
    EXPECT_EQ(next_key(*console), "\x03");
    EXPECT_EQ(next_key(*console), "\r");
    // Completes the held ESC [ 2 to ESC [ 2 1 ~, the sequence for F10.
    ASSERT_EQ(::write(pty.master, "1~", 2), 2);
    EXPECT_EQ(next_key(*console), extended_key(scan::kF10));
    EXPECT_FALSE(console->key_waiting());
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(ConsoleKeys, LoneEscapeBecomesTheEscapeKeyAfterItsDeadline) {
  Pipe in;
  auto console = make_terminal_console(in.fd[0], -1, false);
  EXPECT_LT(console->pending_deadline(), 0);
  in.put("\x1b");
  // Half a sequence is no key yet: the wait is told when to decide it.
  EXPECT_FALSE(console->key_waiting());
  double d = console->pending_deadline();
  EXPECT_GE(d, 0);
  EXPECT_LE(d, 0.5);
  EXPECT_EQ(next_key(*console), "\x1b");
  EXPECT_LT(console->pending_deadline(), 0);

  // Both bytes arrive in one write, so the escape is a prefix and the pair is one Alt key, not
  // Escape followed by k.
  in.put("\x1bk");
  EXPECT_EQ(next_key(*console), extended_key(scan::kAltK));
}

TEST(ConsoleKeys, EndOfTheKeyboardStopsTheWaits) {
  Pipe in;
  auto console = make_terminal_console(in.fd[0], -1, false);
  EXPECT_EQ(console->input_fd(), in.fd[0]);
  in.put("q\x1b");
  in.close_write();
  EXPECT_EQ(next_key(*console), "q");
  EXPECT_EQ(next_key(*console), "\x1b");  // nothing more can follow it
  EXPECT_EQ(console->read_key(), "");
  EXPECT_FALSE(console->key_waiting());
  // A pipe whose writer is gone polls as ready every time, so handing out its descriptor would
  // turn each wait into a busy loop.
  EXPECT_EQ(console->input_fd(), -1);
}

TEST(ConsoleDraw, OnlyChangedCellsAreSentAgain) {
  Pipe out;
  auto console = make_terminal_console(-1, out.fd[1]);
  Screen screen;
  screen.move_to(3, 4);
  screen.print("Hi");
  console->present(screen);
  std::string first = out.drain();
  EXPECT_TRUE(first.starts_with("\x1b[?1049h")) << "the door draws on the second screen";
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(first.find("Hi"), std::string::npos);

  console->present(screen);
  EXPECT_EQ(out.drain(), "");  // nothing changed, nothing sent

  // The high digit of the attribute is the background and the low one the foreground: 0x1E is 1
  // (blue, 44) and 14 (yellow, 93). The "!" beside it needs neither a move nor a colour, since the
  // cursor is already there and the attribute is unchanged.
  screen.set_cell(5, 10, Cell{0xDB, 0x1E});  // yellow on blue block
  screen.set_cell(5, 11, Cell{'!', 0x1E});
  screen.set_cell(25, 80, Cell{0x03, 0xC7});  // light grey on bright red
  screen.move_to(1, 1);
  screen.show_cursor(false);
  console->present(screen);
  EXPECT_EQ(out.drain(),
            "\x1b[5;10H\x1b[0;93;44m█!"
            "\x1b[25;80H\x1b[0;37;101m♥"
            "\x1b[1;1H\x1b[?25l");

  // The cursor alone moving is drawn too.
  screen.move_to(2, 2);
  console->present(screen);
  EXPECT_EQ(out.drain(), "\x1b[2;2H");

  // The sysop's own screen comes back, cleared first for a terminal that
  // has no second one; the parting text follows on it.
  console->leave_behind("Note \x18\nDone\n");
  console->restore();
  // The text has to follow ?1049l, or it would vanish with the second screen.
  EXPECT_EQ(out.drain(), "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h\x1b[?1049l" "Note ↑\r\nDone\r\n");
  console->restore();
  EXPECT_EQ(out.drain(), "");  // once only
}

TEST(ConsoleSize, OnlyATerminalThatReportsASmallSizeIsRefused) {
  auto sized = [](int rows, int cols) {
    // Held by pointer so that returning it hands over ownership and the descriptors are closed
    // once.
    auto pty = std::make_unique<Pty>();
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    EXPECT_EQ(::ioctl(pty->master, TIOCSWINSZ, &ws), 0);
    return pty;
  };
  const struct {
    int rows, cols;
    const char* problem;
  } cases[] = {
      {25, 80, ""},
      {24, 80, ""},
      {50, 132, ""},
      {23, 80, "Game needs a terminal of at least 80 x 24.\nThis one is 80 x 23."},
      {40, 79, "Game needs a terminal of at least 80 x 24.\nThis one is 79 x 40."},
      {0, 0, ""},  // a pty whose size was never set counts as big enough
  };
  for (const auto& c : cases) {
    auto pty = sized(c.rows, c.cols);
    auto console = make_terminal_console(pty->slave, pty->slave, false);
    EXPECT_EQ(console_size_problem(*console, "Game"), c.problem) << c.rows << "x" << c.cols;
  }
  Pipe out;
  EXPECT_EQ(make_terminal_console(-1, out.fd[1])->size(), std::nullopt);  // a pipe has no size
  EXPECT_EQ(console_size_problem(NullConsole(), "Game"), "");
}

TEST(ConsoleDraw, ATerminalOfTwentyFourRowsGetsNoRow25) {
  Pty pty;
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 80;
  ASSERT_EQ(::ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
  ::cfmakeraw(&t);
  // Raw mode stops the terminal driver from rewriting output, so the master reads the bytes just
  // as the console sent them.
  ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &t), 0);
  auto console = make_terminal_console(-1, pty.slave);
  Screen screen;
  screen.set_cell(24, 2, Cell{'A', 0x70});
  screen.set_cell(25, 2, Cell{'B', 0x70});
  screen.move_to(25, 5);
  console->present(screen);
  std::string got;
  char buf[65536];
  for (;;) {
    pollfd p{pty.master, POLLIN, 0};
    // The slave stays open, so there is no end of file to wait for; 200 ms of silence ends the
    // frame.
    if (::poll(&p, 1, 200) <= 0) break;
    ssize_t n = ::read(pty.master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_NE(got.find("\x1b[24;1H"), std::string::npos);
  EXPECT_NE(got.find('A'), std::string::npos);
  EXPECT_EQ(got.find('B'), std::string::npos) << "row 25 would land on row 24";
  EXPECT_EQ(got.find("\x1b[25;"), std::string::npos);
  EXPECT_NE(got.find("\x1b[24;5H"), std::string::npos) << "the cursor kept on the terminal";
}

TEST(ConsoleKeys, TermAndHangUpEndTheKeyboardAtOnce) {
  for (int sig : {SIGTERM, SIGHUP}) {
    // Has to come before the raise, as the default action of either signal would end the test
    // process.
    install_signal_handlers();
    Pipe in;
    auto console = make_terminal_console(in.fd[0], -1, false);
    in.put("abc");
    EXPECT_TRUE(console->key_waiting());
    ::raise(sig);
    // Keys typed ahead are not acted on, and no wait sleeps on the keyboard.
    EXPECT_FALSE(console->key_waiting());
    EXPECT_EQ(console->read_key(), "");
    EXPECT_TRUE(console->input_ended());
    EXPECT_EQ(console->input_fd(), -1);
    EXPECT_LT(console->pending_deadline(), 0);
    // The same console reads as live again after the reset, so the ended state comes from the
    // shared flag, and the second signal starts afresh.
    reset_hangup_for_tests();
    EXPECT_FALSE(console->input_ended()) << sig;
  }
}

TEST(ConsoleDraw, SlowTerminalGetsTheWholeFrame) {
  // The same frame through a small non-blocking pipe that is read slowly
  // arrives whole and in order.
  Screen screen;
  // Glyph and colour both change from one column to the next, so the cells can't share a colour
  // sequence and the frame grows large. The attribute peaks at 25 * 7 + 80 = 255, which still fits
  // its byte.
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c)
      screen.set_cell(r, c, Cell{static_cast<uint8_t>(0xB0 + (r + c) % 3), static_cast<uint8_t>(r * 7 + c)});

  Pipe fast;
  make_terminal_console(-1, fast.fd[1])->present(screen);
  const std::string expect = fast.drain();
  // More than twice the slow pipe's 4096 bytes, so the writer is bound to find it full.
  ASSERT_GT(expect.size(), 8192u);

  Pipe slow;
  ASSERT_GE(::fcntl(slow.fd[1], F_SETPIPE_SZ, 4096), 0);
  // A full pipe now refuses the write instead of blocking it, and present has to wait and carry on
  // from where it stopped.
  ASSERT_EQ(::fcntl(slow.fd[1], F_SETFL, O_NONBLOCK), 0);
  std::string got;
  // Reads alongside present, which could not finish with nobody emptying the pipe. The 3 s timeout
  // lets the join return even if the frame is cut short, and `got` is compared only after that
  // join.
  std::thread reader([&] {
    char buf[512];
    while (got.size() < expect.size()) {
      pollfd p{slow.fd[0], POLLIN, 0};
      if (::poll(&p, 1, 3000) <= 0) return;
      ssize_t n = ::read(slow.fd[0], buf, sizeof buf);
      if (n <= 0) return;
      got.append(buf, static_cast<size_t>(n));
    }
  });
  make_terminal_console(-1, slow.fd[1])->present(screen);
  reader.join();
  EXPECT_TRUE(got.starts_with(expect)) << got.size() << " of " << expect.size();
}

}  // namespace
}  // namespace rb
