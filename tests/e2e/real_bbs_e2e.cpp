// The door as two real Linux BBSes run it, with the drop files they wrote
// (tests/door/samples/, byte for byte): the first runs doors on a pty as
// their standard input/output and cannot pass a socket down (DOOR32.SYS
// handle -1); the second hands down a socket it speaks telnet on itself.
#include <cstdio>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"

namespace e2e {
namespace {

std::string sample(const std::string& name) {
  const std::string path = std::string(RB_SOURCE_DIR) + "/tests/door/samples/" + name;
  FILE* f = std::fopen(path.c_str(), "rb");
  std::string bytes;
  if (!f) return bytes;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// The door on the caller's pty, as the first BBS starts it: the drop file's
// path on the command line after `words`.
DoorOptions on_pty(const NodeDir& node, std::vector<std::string> words, const std::string& drop) {
  DoorOptions o;
  o.args = std::move(words);
  o.args.push_back(node.file(drop));
  o.dir = node.path();
  o.link = CallerLink::Pty;
  return o;
}

struct Played {
  const char* file;  // under first-bbs/
  const char* in_line;  // the log's IN line begins so
  const char* speed;
};

class FirstBoard : public ::testing::TestWithParam<Played> {};

// With the FOSSIL word each of its drop files gives a game on the pty (the
// configuration's port 1 is never opened), as the caller it names, at the
// speed it gives.
TEST_P(FirstBoard, PlaysOnStandardIoWithTheFossilWord) {
  NodeDir node;
  ConfigLines cfg = node.config();
  node.write_config(cfg);
  node.write_file(GetParam().file, sample(std::string("first-bbs/") + GetParam().file));
  const Steps steps(node, cfg);
  Door d(on_pty(node, {"FOSSIL"}, GetParam().file));
  ASSERT_TRUE(d.wait_for_text("Press Any Key", 10)) << d.dump();
  ASSERT_TRUE(steps.to_board(d));
  ASSERT_TRUE(steps.quit(d));
  EXPECT_EQ(d.wait_exit(), 0) << d.dump();
  const std::vector<std::string> log = node.log_lines();
  ASSERT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
  EXPECT_EQ(log[1].rfind(GetParam().in_line, 0), 0u) << log[1];
  EXPECT_NE(log[1].find(std::string(" ") + GetParam().speed + " Color"), std::string::npos) << log[1];
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
}

INSTANTIATE_TEST_SUITE_P(DropFiles, FirstBoard,
                         ::testing::Values(Played{"DOOR.SYS", "IN: TIM SHORTKPI ", "57600"},
                                           Played{"DOOR32.SYS", "IN: AMY WALKER ", "115200"},
                                           Played{"DORINFO1.DEF", "IN: IRIS IRIS ", "57600"}),
                         [](const ::testing::TestParamInfo<Played>& i) {
                           std::string n = i.param.file;
                           return n.substr(0, n.find('.'));
                         });

// Without the word, its DOOR32.SYS (handle -1) stops on screen 17, which
// stays on the pty until a key and says what to write; the same cause is in
// RATLBONE.ERR.
TEST(FirstBoard, Door32WithoutTheWordSaysToAddIt) {
  NodeDir node;
  node.write_config(node.config());
  node.write_file("DOOR32.SYS", sample("first-bbs/DOOR32.SYS"));
  DoorOptions o = on_pty(node, {}, "DOOR32.SYS");
  o.screen_input = Terminal::Input::Utf8;  // the pty is the console here
  o.key_at_close = false;
  Door d(std::move(o));
  ASSERT_TRUE(d.wait_for_text("The door ends now.", 10)) << d.dump();
  EXPECT_TRUE(d.screen().contains("drop file values or port")) << d.dump();
  ASSERT_TRUE(d.settle());
  EXPECT_FALSE(d.exited()) << "the screen waits for the caller to read it\n" << d.dump();
  ASSERT_TRUE(d.send(" "));
  EXPECT_EQ(d.wait_exit(), 1) << d.dump();
  const std::string said = "line 2, the handle, is -1, which is not open in the door: if the BBS runs the door on "
                           "standard input/output, add FOSSIL to the door's command line";
  EXPECT_NE(node.error_log().find(said), std::string::npos) << node.error_log();
  EXPECT_NE(node.error_log().find("DOOR32.SYS"), std::string::npos) << node.error_log();
  EXPECT_TRUE(d.screen().contains("add FOSSIL to the door's command line")) << "left on the terminal\n" << d.dump();
}

// The second board hands down the caller's socket (descriptor 16, as its
// DOOR32.SYS says) and speaks telnet to the caller itself: every byte the
// door writes reaches the caller as it is, so the door offers no telnet of
// its own, and still takes the telnet commands out of what it reads.
TEST(SecondBoard, HandedDownSocketGetsNoTelnetOfTheDoors) {
  NodeDir node;
  ConfigLines cfg = node.config("DOOR32.SYS");
  node.write_config(cfg);
  node.write_file("DOOR32.SYS", sample("second-bbs/DOOR32-socket.SYS"));
  const Steps steps(node, cfg);
  DoorOptions o;
  o.args = {"ALIAS"};
  o.dir = node.path();
  o.link = CallerLink::InheritedSocket;
  o.inherited_fd = 16;
  Door d(std::move(o));  // the far end shows every byte: nothing is taken out
  ASSERT_TRUE(d.wait_for_text("Press Any Key", 10)) << d.dump();
  EXPECT_EQ(d.raw()[0], '\x1b') << "the title's clear screen comes first";
  // Commands that need no answer, then the key.
  const std::string nego = std::string("\xff\xfd\x01\xff\xf1\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 14);
  ASSERT_TRUE(d.send(nego + " "));
  ASSERT_TRUE(steps.shown(d, 25)) << "the key after the commands reached the door\n" << d.dump();
  ASSERT_TRUE(steps.to_board(d));
  ASSERT_TRUE(steps.quit(d));
  EXPECT_EQ(d.wait_exit(), 0) << d.dump();
  EXPECT_EQ(d.raw().find('\xff'), std::string::npos) << "no telnet from the door\n" << d.dump();
  ASSERT_EQ(node.players().size(), 1u);
  EXPECT_EQ(node.players()[0].player_name, rb::fixed_text("DAXTER", 30));
}

// A BBS redraws its menu the moment the door returns: the goodbye stays on
// the caller's screen until they press a key (or for a few seconds); a
// caller who hangs up instead is not waited for.
TEST(ClosingScreen, StaysForTheCallerUntilAKeyOrAHangUp) {
  for (const bool hang_up : {false, true}) {
    SCOPED_TRACE(hang_up ? "hang-up" : "key");
    NodeDir node;
    const ConfigLines cfg = node.config(node.write_door_sys(CallerInfo{}));
    node.write_config(cfg);
    const Steps steps(node, cfg);
    DoorOptions o;
    o.args = {"FOSSIL"};
    o.dir = node.path();
    o.link = CallerLink::SocketStdio;
    o.key_at_close = false;
    Door d(std::move(o));
    ASSERT_TRUE(steps.to_board(d));
    ASSERT_TRUE(steps.quit(d));
    ASSERT_TRUE(d.wait_for_text("Please Wait...")) << d.dump();
    ASSERT_TRUE(d.settle());
    EXPECT_FALSE(d.exited()) << "the goodbye waits for the caller\n" << d.dump();
    if (hang_up) d.hang_up();
    else ASSERT_TRUE(d.send(" "));
    EXPECT_EQ(d.wait_exit(), 0) << d.dump();
    const std::vector<std::string> log = node.log_lines();
    ASSERT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
    EXPECT_EQ(log[2].substr(10), " Normal Exit");
  }
}

}  // namespace
}  // namespace e2e
