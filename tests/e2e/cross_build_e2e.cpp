// A door built for another machine (arm64, where a plain char is unsigned)
// sends a caller the same bytes and keeps the same record as the door built
// for this one: the title's code page 437 art, the board, and the player file.
#ifdef RB_NATIVE_BINARY  // a cross build, given the machine's own build to compare with

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/screen_reference.h"
#include "e2e/support/steps.h"

namespace e2e {
namespace {

struct Seen {
  std::string title;   // the caller's bytes up to the title's prompt
  std::string board;   // then up to the board
  std::string record;  // the player file once the door has ended
};

Seen play(const std::string& binary) {
  Seen s;
  NodeDir node;
  CallerInfo c;
  c.first = "\x8e" "RNE";  // a name in code page 437's upper half
  c.last = "\x99STER";
  node.write_door_sys(c);
  ConfigLines cfg = node.config("DOOR.SYS");
  node.write_config(cfg);
  Steps steps(node, cfg);
  DoorOptions o;
  o.binary = binary;
  o.args = {"FOSSIL"};
  o.dir = node.path();
  o.link = CallerLink::SocketStdio;
  Door d(o);
  EXPECT_TRUE(d.wait_for_text("Press Any Key"));
  s.title = d.raw();
  const size_t mark = s.title.size();
  EXPECT_TRUE(steps.to_board(d));
  s.board = d.raw().substr(mark);
  EXPECT_TRUE(steps.quit(d));
  EXPECT_EQ(d.wait_exit(), 0);
  s.record = node.read_file("RATLBONE.DAT");
  return s;
}

TEST(CrossBuild, CallerBytesAndRecordMatchTheMachinesOwnBuild) {
  const Seen native = play(RB_NATIVE_BINARY);
  const Seen cross = play(RB_BINARY);
  ASSERT_FALSE(native.title.empty());
  ASSERT_NE(native.title.find('\xdb'), std::string::npos) << "the title draws with CP437 blocks";
  EXPECT_TRUE(same_bytes(native.title, cross.title));
  EXPECT_TRUE(same_bytes(native.board, cross.board));
  ASSERT_FALSE(native.record.empty());
  EXPECT_TRUE(same_bytes(native.record, cross.record));
}

}  // namespace
}  // namespace e2e

#endif  // RB_NATIVE_BINARY
