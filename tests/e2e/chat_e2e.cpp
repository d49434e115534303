// The sysop's chat in a whole session: the caller on a socket (the FOSSIL
// word), the sysop at a console pty. F7 at the board opens the window; each
// side types in its own area, wraps, backspaces over row starts and clears
// its area when it runs past the last row; only the sysop's ESC closes it,
// the covered cells come back on the caller's screen, and the board is drawn
// again.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/game_view.h"
#include "e2e/support/keys.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"

namespace e2e {
namespace {

// The part of the screen the chat window covers.
constexpr int kTop = 6, kBottom = 16, kLeft = 17, kRight = 64;

struct Cells {
  std::vector<TermCell> cells;
};

Cells covered(const Terminal& t) {
  Cells c;
  for (int r = kTop; r <= kBottom; ++r)
    for (int col = kLeft; col <= kRight; ++col) c.cells.push_back(t.cell(r, col));
  return c;
}

// The first cell that differs, or "" when none does.
std::string first_difference(const Cells& want, const Cells& got) {
  size_t i = 0;
  for (int r = kTop; r <= kBottom; ++r) {
    for (int col = kLeft; col <= kRight; ++col, ++i) {
      const TermCell& a = want.cells[i];
      const TermCell& b = got.cells[i];
      if (a.ch != b.ch || a.fg != b.fg || a.bg != b.bg)
        return "at " + std::to_string(r) + "," + std::to_string(col) + ": \"" + a.ch + "\" " +
               std::to_string(a.fg) + "/" + std::to_string(a.bg) + " became \"" + b.ch + "\" " +
               std::to_string(b.fg) + "/" + std::to_string(b.bg);
    }
  }
  return "";
}

class Chat : public ::testing::Test {
 protected:
  Chat() : cfg(node.config("DOOR.SYS")), steps(node, cfg) {
    node.write_config(cfg);
    node.write_door_sys(CallerInfo{});
  }

  std::unique_ptr<Door> start() { return std::make_unique<Door>(fossil_with_console(node.path())); }

  NodeDir node;
  ConfigLines cfg;
  Steps steps;
};

// Text at (row, col) on both screens.
::testing::AssertionResult both_show(Door& d, int row, int col, const std::string& text,
                                     const std::string& what) {
  const int n = static_cast<int>(text.size());
  return d.wait_for(
      [&] { return d.screen().text_at(row, col, n) == text && d.console().text_at(row, col, n) == text; }, 5,
      what + ": \"" + text + "\" at " + std::to_string(row) + "," + std::to_string(col));
}

TEST_F(Chat, BothSidesTypeAndTheSysopsEscRestoresTheBoard) {
  auto door = start();
  Door& d = *door;
  ASSERT_TRUE(steps.to_board(d));
  ASSERT_TRUE(d.wait_for([&] { return number_at(d.console(), 8, 62) == 500; }, 5, "the board on the console"));
  const Cells board = covered(d.screen());

  ASSERT_TRUE(d.console_send(keys::kF7));
  ASSERT_TRUE(steps.shown(d, 22));
  const std::string frame = steps.lib.signature(22, steps.macros);
  ASSERT_TRUE(d.wait_for([&] { return d.console().contains(frame); }, 5, "the chat frame on the console"));

  // The caller's 42 characters fill row 12; the 43rd starts row 13.
  const std::string row12 = "The quick brown fox jumps over the lazy do";
  ASSERT_EQ(row12.size(), 42u);
  ASSERT_TRUE(d.send(row12));
  ASSERT_TRUE(both_show(d, 12, 20, row12, "the caller's first row"));
  EXPECT_EQ(d.screen().cell(12, 20).fg, 11);
  EXPECT_EQ(d.console().cell(12, 20).fg, 11);
  ASSERT_TRUE(d.send("g"));
  ASSERT_TRUE(both_show(d, 13, 20, "g", "the 43rd character"));

  // Back over the start of row 13: column 20, then 19, then to the end of
  // row 12, where the next character wraps to row 13 again.
  ASSERT_TRUE(d.send("\b\b\bQ"));
  ASSERT_TRUE(both_show(d, 13, 20, "Q", "a character after three backspaces"));
  EXPECT_EQ(d.screen().text_at(12, 61, 1), "o") << "the end of row 12 is kept\n" << d.dump();
  EXPECT_EQ(d.screen().text_at(13, 17, 1), d.console().text_at(13, 17, 1)) << "the frame is kept";
  // One more backspace than that reaches the last character of row 12.
  ASSERT_TRUE(d.send("\b\b\b\bR"));
  ASSERT_TRUE(both_show(d, 12, 60, "dR", "the 42nd character replaced"));
  EXPECT_EQ(d.screen().text_at(13, 18, 3), "   ") << d.dump();

  // ESC from the caller is only a key the chat ignores. Alone it is the ESC
  // key once the caller's pause (half a second) has passed; sooner, "ESC x"
  // would be Alt+X.
  ASSERT_TRUE(d.send(keys::kEsc));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_TRUE(d.send("x"));
  ASSERT_TRUE(both_show(d, 13, 20, "x", "the caller typing on after ESC"));
  EXPECT_TRUE(d.screen().contains(frame)) << d.dump();

  // The sysop's area: the same wrap, and a backspace at the start of row 8
  // goes to the end of row 7 (the column before 20 is 19, not the frame).
  const std::string row7 = "Hello from the sysop, welcome to the table";
  ASSERT_EQ(row7.size(), 42u);
  ASSERT_TRUE(d.console_send(row7 + "!"));
  ASSERT_TRUE(both_show(d, 7, 20, row7, "the sysop's first row"));
  ASSERT_TRUE(both_show(d, 8, 20, "!", "the sysop's 43rd character"));
  EXPECT_EQ(d.screen().cell(7, 20).fg, 14);
  EXPECT_EQ(d.console().cell(7, 20).fg, 14);
  ASSERT_TRUE(d.console_send(std::string(keys::kBackspace) + keys::kBackspace + "S"));
  ASSERT_TRUE(both_show(d, 8, 20, "S", "a character after two backspaces"));
  EXPECT_EQ(d.screen().text_at(7, 61, 1), "e") << d.dump();
  ASSERT_TRUE(d.console_send(std::string(keys::kBackspace) + keys::kBackspace + keys::kBackspace + "T"));
  ASSERT_TRUE(both_show(d, 7, 60, "lT", "the sysop's 42nd character replaced"));
  EXPECT_EQ(d.screen().text_at(8, 19, 2), "  ") << d.dump();

  // Enter on row 10 clears the sysop's area: its blank lands at 7,20 and the
  // next character at 7,21. The caller's area is left alone.
  ASSERT_TRUE(d.console_send("\r\r\rten"));
  ASSERT_TRUE(both_show(d, 10, 20, "ten", "the sysop on row 10"));
  ASSERT_TRUE(d.console_send("\rZ"));
  ASSERT_TRUE(both_show(d, 7, 20, " Z", "the sysop's area cleared"));
  for (Terminal* t : {&d.screen(), &d.console()}) {
    EXPECT_EQ(t->text_at(7, 20, 43), " Z" + std::string(41, ' ')) << d.dump();
    for (int r = 8; r <= 10; ++r) EXPECT_EQ(t->text_at(r, 20, 43), std::string(43, ' ')) << r << "\n" << d.dump();
    EXPECT_EQ(t->text_at(12, 20, 40), row12.substr(0, 40)) << d.dump();
  }

  // The sysop's lone ESC: the covered cells come back, then the board is
  // drawn afresh for the key wait's "END_CHAT".
  const size_t before_esc = d.raw().size();
  ASSERT_TRUE(d.console_send(keys::kEsc));
  const std::string clear = "\x1b[2J";
  ASSERT_TRUE(d.wait_for(
      [&] {
        return d.raw().find(clear, before_esc) != std::string::npos && number_at(d.screen(), 8, 62) == 500;
      },
      5, "the board drawn again"));
  const size_t redraw = d.raw().find(clear, before_esc);
  Terminal restored(d.screen().rows(), 80, Terminal::Input::Cp437);
  restored.feed(d.raw().substr(0, redraw));
  EXPECT_EQ(first_difference(board, covered(restored)), "") << restored.dump();

  Terminal redrawn(d.screen().rows(), 80, Terminal::Input::Cp437);
  redrawn.feed(d.raw().substr(redraw));
  EXPECT_TRUE(redrawn.contains(steps.lib.signature(27, steps.macros))) << redrawn.dump();
  EXPECT_EQ(number_at(redrawn, 8, 62), 500) << redrawn.dump();
  ASSERT_TRUE(d.wait_for([&] { return !d.console().contains(frame) && number_at(d.console(), 8, 62) == 500; }, 5,
                         "the board back on the console"));

  // The table goes on as before.
  ASSERT_TRUE(steps.quit(d));
  EXPECT_EQ(d.wait_exit(), 0);
  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].substr(10), " Normal Exit");
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
}

}  // namespace
}  // namespace e2e
