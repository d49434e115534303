// The sysop's own terminal around a LOCAL game, SETUP and EDIT: the door
// runs on a real pty of a given size, read through a terminal emulator, and
// the terminal must be left as it was found, with the shell's prompt line
// still there and nothing of the door's screen.
#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/keys.h"
#include "e2e/support/node_dir.h"
#include "records/records.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrompt = "sysop@bbs:~/node1$ ratlbone";

// The door in `node`, at a terminal of rows x cols that is its stdio and
// controlling terminal, as when the sysop starts it from a shell.
DoorOptions at_terminal(const NodeDir& node, std::vector<std::string> args, int rows = 25, int cols = 80) {
  DoorOptions o;
  o.args = std::move(args);
  o.dir = node.path();
  o.link = CallerLink::Pty;
  o.caller_rows = rows;
  o.caller_cols = cols;
  o.screen_input = Terminal::Input::Utf8;
  return o;
}

// The shell's line is on the terminal before the door draws anything.
void shell_line(Door& d) { d.screen().feed(std::string(kPrompt) + "\r\n"); }

// Everything below the shell's line, as text.
std::string below_prompt(const Terminal& t) {
  std::string out;
  for (int r = 2; r <= t.rows(); ++r) out += t.row_text(r);
  return out;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

const std::vector<std::string> kConfig = {
    "2",           "N",          "Night Owl BBS", "Ann Example", "DOOR.SYS", "C:\\BBS\\", "NOLOG",
    "C:\\B\\R.ASC", "C:\\B\\R.ANS", "Synchronet",  "Owls",        "40",       "2",         "31"};

// Every entry of the node directory, for "nothing else was written".
std::vector<std::string> entries(const NodeDir& node) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(node.path())) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SysopTerminal, ALocalGameLeavesTheTerminalAsItWasFound) {
  NodeDir node;
  node.write_config(node.config());
  Door d(at_terminal(node, {"LOCAL"}));
  shell_line(d);
  Terminal& t = d.screen();
  ASSERT_TRUE(d.wait_for_text("Press Any Key")) << d.dump();
  EXPECT_EQ(t.text_at(24, 2, 11), "Baud: Local") << d.dump();
  EXPECT_EQ(t.text_at(25, 2, 6), "User: ");
  EXPECT_FALSE(t.contains(kPrompt)) << "the door draws on a screen of its own";
  ASSERT_TRUE(d.send(keys::kF10));  // back to the BBS at once
  EXPECT_EQ(d.wait_exit(), 0);

  EXPECT_NE(t.last_screen().find("Baud: Local"), std::string::npos) << t.last_screen();
  EXPECT_EQ(t.row_text(1), kPrompt) << d.dump();
  EXPECT_EQ(below_prompt(t), "") << "no status lines, nothing of the game\n" << d.dump();
  EXPECT_EQ(t.cursor_row(), 2);
  EXPECT_EQ(t.cursor_col(), 1);
  // The shell's next text comes out in the terminal's own colours.
  t.feed("$ ");
  EXPECT_EQ(t.cell(2, 1).fg, 7);
  EXPECT_EQ(t.cell(2, 1).bg, 0);
  EXPECT_FALSE(t.cell(2, 1).bold);
}

TEST(SysopTerminal, SetupsClosingNoteStaysUnderThePrompt) {
  NodeDir node;
  node.write_file("RATLBONE.CFG", crlf(kConfig));
  Door d(at_terminal(node, {"SETUP"}));
  shell_line(d);
  ASSERT_TRUE(d.wait_for_text("Enter the name of your Bulletin Board System.")) << d.dump();
  ASSERT_TRUE(d.send(keys::kEsc));
  ASSERT_TRUE(d.wait_for_text("[Y]es / [N]o")) << d.dump();
  ASSERT_TRUE(d.send("Y"));
  ASSERT_TRUE(d.wait_for_text("Configuration file written.")) << d.dump();
  ASSERT_TRUE(d.send("x"));  // ends the pause
  EXPECT_EQ(d.wait_exit(), 0);

  Terminal& t = d.screen();
  EXPECT_EQ(t.row_text(1), kPrompt) << d.dump();
  EXPECT_EQ(t.row_text(2), "  ===---===---===---===---===---===---===---===---===---===---===---===---===");
  EXPECT_EQ(t.row_text(3), "    NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE!");
  EXPECT_EQ(t.row_text(9), "       for each node, or rename it and run setup again.");
  EXPECT_EQ(t.cursor_row(), 11) << d.dump();
  EXPECT_EQ(t.cursor_col(), 1);
  EXPECT_FALSE(t.contains("Configuration file written.")) << d.dump();
}

TEST(SysopTerminal, TooSmallATerminalIsRefusedBeforeAnythingIsWritten) {
  const struct {
    std::vector<std::string> args;
    int rows, cols;
  } cases[] = {
      {{"SETUP"}, 20, 80},
      {{"EDIT"}, 24, 79},
      {{"LOCAL"}, 23, 100},
  };
  for (const auto& c : cases) {
    NodeDir node;
    if (c.args[0] != "SETUP") node.write_config(node.config());
    const std::vector<std::string> before = entries(node);
    Door d(at_terminal(node, c.args, c.rows, c.cols));
    shell_line(d);
    EXPECT_EQ(d.wait_exit(), 1) << c.args[0] << "\n" << d.dump();
    EXPECT_EQ(d.screen().row_text(2), "Rattle-Bones needs a terminal of at least 80 x 24.") << d.dump();
    EXPECT_EQ(d.screen().row_text(3),
              "This one is " + std::to_string(c.cols) + " x " + std::to_string(c.rows) + ".");
    EXPECT_EQ(d.raw().find("\x1b[?1049h"), std::string::npos) << "nothing drawn";
    // No configuration made, no player file created, no log.
    EXPECT_EQ(entries(node), before) << c.args[0];
  }

  // 80 x 24, the usual size of a terminal, is enough.
  NodeDir node;
  Door d(at_terminal(node, {"SETUP"}, 24, 80));
  ASSERT_TRUE(d.wait_for_text("Configuration File Not Found, Editing New File")) << d.dump();
  d.hang_up();
  d.wait_exit();
}

TEST(SysopTerminal, TermMidFormEndsSetupWithTheFileUntouched) {
  NodeDir node;
  node.write_file("RATLBONE.CFG", crlf(kConfig));
  const std::vector<std::string> before = entries(node);
  Door d(at_terminal(node, {"SETUP"}));
  shell_line(d);
  ASSERT_TRUE(d.wait_for_text("Night Owl BBS")) << d.dump();
  ASSERT_TRUE(d.send("Early"));
  ASSERT_TRUE(d.wait_for_text("Early")) << d.dump();
  ASSERT_EQ(::kill(d.pid(), SIGTERM), 0);
  // Keys after the signal are not acted on: no save prompt is answered.
  ASSERT_TRUE(d.send(std::string(keys::kEsc) + "Y"));
  EXPECT_EQ(d.wait_exit(), 128 + SIGTERM) << d.dump();  // as programs stopped by a signal end

  EXPECT_EQ(node.read_file("RATLBONE.CFG"), crlf(kConfig));
  EXPECT_EQ(entries(node), before) << "no temporary file left behind";
  // Keys that reach the terminal after the door has gone are echoed there,
  // as to any shell; nothing of the form is left.
  EXPECT_EQ(d.screen().row_text(1), kPrompt) << d.dump();
  EXPECT_EQ(below_prompt(d.screen()).find("Owl"), std::string::npos) << d.dump();
}

TEST(SysopTerminal, HangUpMidRecordEndsEditWithTheRecordUntouched) {
  NodeDir node;
  node.write_config(node.config());
  rb::PlayerRecord p;
  p.player_name = rb::fixed_text("PLAYER ONE", 30);
  p.month_score = rb::to_fixed(500);
  p.last_played = "01-02-2025";
  node.write_file("RATLBONE.DAT", p.encode());
  Door d(at_terminal(node, {"EDIT"}));
  shell_line(d);
  ASSERT_TRUE(d.wait_for_text("PLAYER ONE")) << d.dump();
  ASSERT_TRUE(d.send(keys::kEnter));
  ASSERT_TRUE(d.wait_for_text("This is the name of the player.")) << d.dump();
  ASSERT_TRUE(d.send("CHANGED"));
  ASSERT_TRUE(d.wait_for_text("CHANGED")) << d.dump();
  ASSERT_EQ(::kill(d.pid(), SIGHUP), 0);
  ASSERT_TRUE(d.send(std::string(keys::kEsc) + keys::kEsc));  // would save
  EXPECT_EQ(d.wait_exit(), 128 + SIGHUP) << d.dump();

  EXPECT_EQ(node.read_file("RATLBONE.DAT"), p.encode());
  EXPECT_EQ(d.screen().row_text(1), kPrompt) << d.dump();
  EXPECT_EQ(below_prompt(d.screen()).find("PLAYER"), std::string::npos) << d.dump();
}

// A start-up error screen is the sysop's only word on why the door ended: it
// stays on the terminal once the door's own screen is put away.
TEST(SysopTerminal, AStartUpErrorScreenStaysOnTheTerminal) {
  NodeDir node;
  node.write_file("RATLBONE.CFG", crlf(kConfig));  // its drop file does not exist
  Door d(at_terminal(node, {}));
  shell_line(d);
  EXPECT_EQ(d.wait_exit(), 1) << d.dump();
  Terminal& t = d.screen();
  EXPECT_TRUE(t.contains("the door could not start: drop file not found")) << d.dump();
  EXPECT_TRUE(t.contains("The door ends now.")) << d.dump();
  // The line below it, and in RATLBONE.ERR, names the file.
  EXPECT_TRUE(t.contains("DOOR.SYS not found")) << d.dump();
  EXPECT_NE(node.error_log().find("DOOR.SYS not found"), std::string::npos) << node.error_log();
}

TEST(SysopTerminal, AnErrorReportStaysOnTheTerminal) {
  NodeDir node;
  node.write_config(node.config());
  fs::remove(fs::path(node.path()) / "RATLBONE.SLB");
  Door d(at_terminal(node, {"LOCAL"}));
  shell_line(d);
  EXPECT_EQ(d.wait_exit(), 1) << d.dump();
  EXPECT_TRUE(d.screen().contains("File not found")) << d.dump();
  EXPECT_TRUE(d.screen().contains("Please notify SYSOP of program failure in Rattle-Bones")) << d.dump();
  EXPECT_TRUE(node.exists("RATLBONE.ERR"));
}

TEST(SysopTerminal, TheUsageScreenStaysOnTheTerminal) {
  NodeDir node;
  node.write_file("RATLBONE.CFG", crlf(kConfig));
  Door d(at_terminal(node, {"?"}));
  shell_line(d);
  EXPECT_EQ(d.wait_exit(), 0) << d.dump();
  EXPECT_TRUE(d.screen().contains("how to start the door")) << d.dump();
}

// slbtool show at the usual 80 x 24 window: the line that tells how to
// leave is one the terminal shows (it was on row 25 alone), a key leaves,
// and the shell's line is back.
TEST(SysopTerminal, SlbtoolShowTellsHowToLeaveOnAnEightyByTwentyFourTerminal) {
  NodeDir node;
  DoorOptions o = at_terminal(node, {"show", "RATLBONE.SLB", "27"}, 24, 80);
  o.binary = RB_SLBTOOL;
  Door d(o);
  shell_line(d);
  ASSERT_TRUE(d.wait_for_text("TRIPLES")) << d.dump();
  ASSERT_TRUE(d.wait_for([&] { return d.screen().row_text(24).find("Any key leaves.") != std::string::npos; }, 5,
                         "how to leave, on row 24"))
      << d.dump();
  EXPECT_NE(d.screen().row_text(24).find("slbtool: screen 27 \"board"), std::string::npos) << d.dump();
  ASSERT_TRUE(d.send("x"));
  EXPECT_EQ(d.wait_exit(), 0) << d.dump();
  EXPECT_EQ(d.screen().row_text(1), kPrompt) << d.dump();
  EXPECT_FALSE(d.screen().contains("TRIPLES")) << d.dump();
}

}  // namespace
}  // namespace e2e
