// The whole-process harness proven on small shell programs, so that a failing
// door test points at the door and not at the harness.
#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/screen_reference.h"
#include "e2e/support/terminal.h"
#include "e2e/support/tools.h"

namespace e2e {
namespace {

// Runs `script` as the door through /bin/sh -c, so a test can dictate the output, input and exit
// status the harness should see.
DoorOptions shell(const std::string& script, CallerLink link = CallerLink::Pipes) {
  DoorOptions o;
  o.binary = "/bin/sh";
  o.args = {"-c", script};
  o.link = link;
  return o;
}

TEST(TerminalHarness, CallerStreamShowsCp437GlyphsInPcColours) {
  Terminal t(24, 80, Terminal::Input::Cp437);
  // The attributes arrive in ANSI numbering but cells hold PC colours: bold yellow (1;33) reads
  // back as 6 + 8 = 14, and blue (44) as 1. Plain red (31) below reads as 4.
  t.feed("\x1b[2J\x1b[1;33m\x1b[44m\x1b[5;10H\xfe\xc4X");
  t.feed("\x1b[0;31m\x1b[40m\x1b[6;1Hred");
  TermCell pip = t.cell(5, 10);
  EXPECT_EQ(pip.ch, "\u25a0");
  EXPECT_EQ(pip.fg, 14);
  EXPECT_EQ(pip.bg, 1);
  EXPECT_EQ(t.cell(5, 11).ch, "\u2500");
  EXPECT_EQ(t.text_at(5, 10, 3), "\u25a0\u2500X");
  EXPECT_EQ(t.cell(6, 1).fg, 4);
  EXPECT_EQ(t.cell(6, 1).bg, 0);
  EXPECT_EQ(t.cell(1, 1).fg, 7);  // untouched cells: light grey on black
  EXPECT_EQ(t.cursor_row(), 6);
  EXPECT_EQ(t.cursor_col(), 4);
  EXPECT_TRUE(t.contains("red"));
  EXPECT_NE(t.dump().find(" 6|red"), std::string::npos);
}

TEST(TerminalHarness, Utf8InputSplitAcrossFeedsStaysWhole) {
  Terminal t;
  std::string s = "\x1b[3;3H\u2554\u2550\u2557";
  // One byte per feed cuts the escape sequence and each three-byte box character apart, so the
  // terminal has to keep unfinished input between calls.
  for (char c : s) t.feed(std::string(1, c));
  EXPECT_EQ(t.row_text(3), "  \u2554\u2550\u2557");
}

TEST(DoorHarness, PipesCarryKeysAndOutputAndExitStatus) {
  Door d(shell("printf '\\033[2;3Hhello'; read x; printf ' got %s' \"$x\"; exit 4"));
  ASSERT_TRUE(d.wait_for_text("hello"));
  EXPECT_EQ(d.screen().row_text(2), "  hello");
  ASSERT_TRUE(d.send("abc\n"));
  ASSERT_TRUE(d.wait_for_text("got abc"));
  EXPECT_EQ(d.wait_exit(), 4);
}

TEST(DoorHarness, SocketCallerGetsCp437AndSeesHangUpAsEndOfInput) {
  // The shell groups || and && from the left, so either socket test prints "sock ". With no key
  // sent, `read` can fail only at end of input, which turns the hang-up into status 3.
  Door d(shell("[ -S /dev/stdin ] || [ -S /proc/self/fd/0 ] && printf 'sock '; printf '\\376'; "
               "read x || exit 3; exit 0",
               CallerLink::SocketStdio));
  ASSERT_TRUE(d.wait_for_text("\u25a0"));
  // The raw stream keeps the byte as sent; only the screen turns it into a glyph.
  EXPECT_EQ(d.raw().back(), '\xfe');
  d.hang_up();
  EXPECT_EQ(d.wait_exit(), 3);
}

TEST(DoorHarness, InheritedSocketStaysOpenAcrossExecAndTelnetIsStripped) {
  // The script talks on descriptor 3. Octal 377 373 001 is a telnet command (IAC WILL ECHO) that
  // must vanish, while the doubled 377 stands for one data byte 255, shown in CP437 as a no-break
  // space.
  Door d(shell("printf 'A\\377\\373\\001B\\377\\377C' >&3; read x <&3; printf '%s' \"$x\" >&3",
               CallerLink::InheritedSocket));
  ASSERT_TRUE(d.wait_for_text("AB\u00a0C"));
  ASSERT_TRUE(d.send("back\n"));
  ASSERT_TRUE(d.wait_for_text("back"));
  EXPECT_EQ(d.wait_exit(), 0);
}

TEST(DoorHarness, ConsolePtyAndPtyCaller) {
  // The script uses its standard streams for the caller and the path in RATLBONE_CONSOLE for the
  // console, so each text must turn up on its own screen.
  DoorOptions o = shell(
      "[ -t 0 ] && printf 'caller-tty'; printf '\\033[1;31mlocal' > \"$RATLBONE_CONSOLE\"; "
      "read x < \"$RATLBONE_CONSOLE\"; printf ' %s' \"$x\" > \"$RATLBONE_CONSOLE\"",
      CallerLink::Pty);
  o.console = true;
  Door d(std::move(o));
  ASSERT_TRUE(d.wait_for_text("caller-tty"));
  ASSERT_TRUE(d.wait_for_console_text("local"));
  EXPECT_EQ(d.console().cell(1, 1).fg, 12);
  ASSERT_TRUE(d.console_send("sysop\n"));
  // The script supplies the blank before the reply, so a mere terminal echo, "localsysop", would
  // not match.
  ASSERT_TRUE(d.wait_for_console_text("local sysop"));
  EXPECT_EQ(d.wait_exit(), 0);
}

TEST(DoorHarness, FaketimeMovesTheChildsClock) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  DoorOptions o = shell("date +%Y-%m-%d");
  // With "@" the clock starts at this moment and runs on, so the script prints the date only.
  o.env = faketime_env("@2001-02-03 04:05:06");
  Door d(std::move(o));
  ASSERT_TRUE(d.wait_for_text("2001-02-03"));
  EXPECT_EQ(d.wait_exit(), 0);
}

TEST(DoorHarness, TimeOutsFailWithTheScreenAndAreBounded) {
  // `exec` replaces the shell with sleep, leaving a single process to kill.
  Door d(shell("printf 'still here'; exec sleep 30"));
  ASSERT_TRUE(d.wait_for_text("still here"));
  // The result is kept instead of asserted, because here the failure and its message are what is
  // tested.
  auto r = d.wait_for_text("never shown", 0.2);
  EXPECT_FALSE(r);
  std::string msg = r.message();
  EXPECT_NE(msg.find("timed out"), std::string::npos);
  EXPECT_NE(msg.find(" 1|still here"), std::string::npos);
  // The destructor kills the process.
}

TEST(DoorHarness, ExitWhileWaitingFailsAtOnceWithStderr) {
  Door d(shell("echo oops >&2; exit 9"));
  auto r = d.wait_for_text("never shown", 5);
  EXPECT_FALSE(r);
  // "oops" went to standard error, so it can reach the message only if the harness collects that
  // stream too.
  EXPECT_NE(std::string(r.message()).find("oops"), std::string::npos);
  EXPECT_EQ(d.wait_exit(), 9);
}

TEST(NodeDirHarness, FilesAreCrLfAndRecordsReadBack) {
  NodeDir n;
  EXPECT_TRUE(n.exists("RATLBONE.SLB"));
  n.write_config(n.config("CHAIN.TXT"));
  auto cfg = split_crlf(n.read_file("RATLBONE.CFG"));
  // Fatal on a mismatch, since the lines below index into the list.
  ASSERT_EQ(cfg.size(), 14u);
  EXPECT_EQ(cfg[4], "CHAIN.TXT");
  EXPECT_EQ(cfg[5], n.path() + "/");
  CallerInfo c;
  for (auto name : {n.write_door_sys(c), n.write_callinfo_bbs(c), n.write_sfdoors_dat(c),
                    n.write_dorinfo_def(c), n.write_chain_txt(c), n.write_door32_sys(c)}) {
    auto lines = split_crlf(n.read_file(name));
    EXPECT_LE(lines.size(), 60u) << name;
    EXPECT_NE(n.read_file(name).find("\r\n"), std::string::npos);
  }
  EXPECT_EQ(split_crlf(n.read_file("DOOR.SYS"))[9], "John Smith");
  EXPECT_EQ(split_crlf(n.read_file("DOOR.SYS"))[18], "45");
  // Seconds here, minutes in DOOR.SYS: 45 * 60 = 2700.
  EXPECT_EQ(split_crlf(n.read_file("CHAIN.TXT"))[15], "2700");

  rb::PlayerRecord p;
  p.player_name = rb::fixed_text("JOHN SMITH", 30);
  p.month_score = 500 * rb::kFixedScale;
  // The seven stray bytes are shorter than a record, so only the two whole ones may come back.
  n.write_file("RATLBONE.DAT", p.encode() + p.encode() + "partial");
  auto ps = n.players();
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[1].month_score, 5000000);
}

// Lowest byte first, as the library index stores its numbers: 57 becomes 39 00 00 00 in hex.
std::string le32(uint32_t v) {
  std::string b;
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

TEST(ReferenceWalker, FollowsTheLibraryCodesColourRulesAndMacros) {
  // The literals are split because a hex escape takes in every hex digit after it: "\x1bF" would
  // be read as one number.
  const std::string s1 = "Hi\x1b" "F\x0e" "X";
  const std::string s2 = std::string("\x1b" "B\x04" "\x1b" "F\x03" "ab\x1b" "P\x0c\x28") +
                         "@~BBSTYPE      @" + "\x1b" "J\x05" "@ADJ  @" + "\x1bqz";
  // An index entry is offset, length and 20 blanks, 28 bytes. Two take 56, and offsets count from
  // 1, so the first screen starts at 57 and the second at 57 + 6 = 63.
  std::string index = le32(57) + le32(static_cast<uint32_t>(s1.size())) + std::string(20, ' ') +
                      le32(57 + static_cast<uint32_t>(s1.size())) + le32(static_cast<uint32_t>(s2.size())) +
                      std::string(20, ' ');
  NodeDir n;
  n.write_file("TEST.SLB", index + s1 + s2);
  ScreenLibrary lib(n.file("TEST.SLB"));
  MacroValues m;
  m.bbs_type = "Wildcat";
  m.midnight_minutes = 20;
  CallerPen pen;
  EXPECT_TRUE(same_bytes("\x1b[40m\x1b[2J\x1b[1;1HHi\x1b[1;33mX", lib.show(pen, 1, true, m)));
  EXPECT_EQ(pen.cur_fg, 14);
  // The pen is still bold from screen 1, so colour 3 needs a reset (0;36), which also drops the
  // background, hence the second 41. BBSTYPE is centred in its macro's 16 columns, the odd blank
  // on the right; the unknown code q loses only its escape byte.
  EXPECT_TRUE(same_bytes("\x1b[41m\x1b[0;36m\x1b[41mab\x1b[12;40H    Wildcat     \x1b[5C20qz",
                         lib.show(pen, 2, false, m)));
  EXPECT_EQ(pen.cur_bg, 4);
  // A monochrome caller gets white on black for light red on blue.
  CallerPen mono{7, 0, 2};
  EXPECT_EQ(visible(ref_set_colour(mono, 12, 1)), "\\e[1;37m\\e[40m");
  // In printed text J takes decimal digits, 12 here, not a single binary byte as in the library
  // screen above.
  EXPECT_EQ(visible(ref_print(pen, 5, 10, 14, 0, 1, "\x1bJ12")), "\\e[1;33m\\e[40m\\e[12C\\r\\n");
}

}  // namespace
}  // namespace e2e
