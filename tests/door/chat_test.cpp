#include "door/chat.h"

#include <gtest/gtest.h>

#include "door/input.h"
#include "start_fixture.h"

namespace rb {
namespace {

using test::esc;

class Chat : public ::testing::Test {
 protected:
  Chat() {
    test::write_library_with(t.dir, 22, "");
    t.make_remote();
    // Something on the screen for the window to cover.
    for (int r = 1; r <= 23; ++r)
      for (int c = 1; c <= 80; ++c)
        s.screen.set_cell(r, c, Cell{static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>((r * 16 + c) & 0x7F)});
    t.link.take();
  }
  // The sysop's keys arrive one per pass; `idle` passes let the caller's
  // keys through first (a function key is ignored by the chat).
  void sysop_after(int idle, const std::string& keys) {
    for (int k = 0; k < idle; ++k) t.console.press(';');
    t.console.type(keys);
  }
  std::string caller_char(int row, int col, char c) {
    return esc("[" + std::to_string(row) + ";" + std::to_string(col) + "H") + esc("[1;36m") + c;
  }
  std::string sysop_char(int row, int col, char c) {
    return esc("[" + std::to_string(row) + ";" + std::to_string(col) + "H") + esc("[1;33m") + c;
  }
  test::TestSession t;
  Session& s = t.s;
};

TEST_F(Chat, CallerLineWrapsAtColumnSixtyTwo) {
  t.link.type(std::string(42, 'a') + "b");
  sysop_after(43, "\x1b");
  sysop_chat(s);
  const std::string sent = t.link.take();
  EXPECT_NE(sent.find(caller_char(12, 20, 'a')), std::string::npos);
  EXPECT_NE(sent.find(caller_char(12, 61, 'a')), std::string::npos);
  EXPECT_NE(sent.find(caller_char(13, 20, 'b')), std::string::npos);
  EXPECT_EQ(sent.find(caller_char(12, 62, 'b')), std::string::npos);
}

TEST_F(Chat, SysopEnterOnTheLastRowClearsTheArea) {
  t.console.type("\r\r\r\rx");
  t.console.type("\x1b");
  sysop_chat(s);
  const std::string sent = t.link.take();
  EXPECT_NE(sent.find(sysop_char(8, 19, ' ')), std::string::npos);
  for (int r = 7; r <= 10; ++r)
    EXPECT_NE(sent.find(esc("[" + std::to_string(r) + ";20H") + std::string(43, ' ')), std::string::npos) << r;
  const size_t cleared = sent.find(esc("[10;20H") + std::string(43, ' '));
  EXPECT_EQ(sent.find(sysop_char(7, 20, ' '), cleared), sent.find(sysop_char(7, 20, ' ')));
  EXPECT_NE(sent.find(sysop_char(7, 21, 'x'), cleared), std::string::npos);
}

TEST_F(Chat, BackspacesAtTheStartOfARow) {
  // The caller fills row 12, presses Enter, then backspaces twice and types.
  t.link.type(std::string(42, 'a') + "\r\b\x07z");
  // The sysop: a backspace at the very start does nothing; Enter, then one.
  sysop_after(46, "\b\r\b");
  t.console.type("\x1b");
  sysop_chat(s);
  const std::string sent = t.link.take();
  const std::string erase = "\b \b";
  const size_t first = sent.find(esc("[13;20H") + erase);
  const size_t second = sent.find(esc("[13;19H") + erase);
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_NE(sent.find(caller_char(13, 20, 'z'), second), std::string::npos);  // from (12, 62) the next key wraps

  EXPECT_EQ(sent.find(esc("[7;20H") + erase), std::string::npos);
  EXPECT_NE(sent.find(esc("[8;20H") + erase), std::string::npos);
}

TEST_F(Chat, OnlyTheLocalEscapeEndsTheChatAndTheCallersDelErases) {
  // DEL, the Backspace of most terminals, erases "b"; the caller's ESC (made
  // a key at once by the Enter after it) is ignored and the chat goes on.
  t.link.type("ab\x7f\x1b\rq");
  sysop_after(8, "\x1b");
  sysop_chat(s);
  const std::string sent = t.link.take();
  const size_t erased = sent.find(esc("[12;22H") + "\b \b");
  ASSERT_NE(erased, std::string::npos);
  EXPECT_GT(erased, sent.find(caller_char(12, 21, 'b')));
  EXPECT_NE(sent.find(caller_char(13, 19, ' '), erased), std::string::npos);
  EXPECT_NE(sent.find(caller_char(13, 20, 'q'), erased), std::string::npos);
  EXPECT_TRUE(t.link.input.empty());
}

TEST_F(Chat, F7OpensItAndTheScreenComesBack) {
  Screen before = s.screen;
  s.d.clock_shown = -1;
  t.clock.advance(100);
  t.console.press('A');  // F7
  t.console.type("hello\x1b");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "END_CHAT");
  for (int r = 6; r <= 16; ++r)
    for (int c = 17; c <= 64; ++c) EXPECT_EQ(s.screen.cell(r, c), before.cell(r, c)) << r << "," << c;
  EXPECT_EQ(s.d.idle_since, now_seconds(s));
  EXPECT_TRUE(s.d.clock_shown);

  // The caller's screen gets the same cells back, each with its colours.
  const std::string sent = t.link.take();
  const Cell last = before.cell(16, 64);
  const std::string tail = std::string(1, static_cast<char>(last.ch));
  EXPECT_EQ(sent.substr(sent.size() - 1), tail);
  EXPECT_NE(sent.find(esc("[6;17H")), std::string::npos);
  EXPECT_NE(sent.find(sysop_char(7, 24, 'o')), std::string::npos);
}

}  // namespace
}  // namespace rb
