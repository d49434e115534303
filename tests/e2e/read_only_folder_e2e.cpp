// A door folder the door may not write (mounted read-only): the caller is
// told which file could not be opened and why, and the program ends with
// status 1 at once, not after the waits meant for another node's hold.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"
#include "support/small_disk.h"

namespace e2e {
namespace {

class ReadOnlyFolder : public ::testing::TestWithParam<bool> {
 protected:
  ReadOnlyFolder() : cfg(node.config()), steps(node, cfg) {
    const std::string slb = node.read_file("RATLBONE.SLB"), hps = node.read_file("RATLBONE.HPS");
    disk = std::make_unique<rb::test::SmallDisk>("1m", node.path());
    if (!disk->mounted()) return;
    node.write_file("RATLBONE.SLB", slb);
    node.write_file("RATLBONE.HPS", hps);
    if (GetParam()) {
      set_up_nodes(node, cfg, 1, 99);
    } else {
      node.write_config(cfg);
    }
  }

  // From now on nobody writes to the folder.
  bool make_read_only() const {
    return ::mount(nullptr, node.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

  NodeDir node;
  ConfigLines cfg;
  Steps steps;
  std::unique_ptr<rb::test::SmallDisk> disk;
};

TEST_P(ReadOnlyFolder, TheCallerIsToldAndTheDoorEnds) {
  RB_NEED_SMALL_DISK(*disk);
  const Day day = session_day("@2025-03-14 12:00:00");
  node.write_file("RATLBONE.CHP", unscored_champions(day, 13).encode());
  DoorOptions o = GetParam() ? node_session(node, 1, "SAM SYSOP", day.env) : DoorOptions{};
  if (!GetParam()) {
    o.args = {"LOCAL"};
    o.dir = node.path();
    o.env = day.env;
  }
  ASSERT_TRUE(make_read_only());
  Door d(std::move(o));
  ASSERT_TRUE(d.wait_for_text("Press Any Key", 10)) << d.dump();
  ASSERT_TRUE(d.send(" "));
  // Named as the first file the door would change; waits for another
  // node's hold (15 and 25 seconds) would end it later than this.
  EXPECT_TRUE(d.wait_for_text("could not be opened: Read-only file system", 10)) << d.dump();
  EXPECT_TRUE(d.screen().contains("Please notify SYSOP")) << d.dump();
  EXPECT_EQ(d.wait_exit(10), 1) << d.dump();
}

INSTANTIATE_TEST_SUITE_P(Nodes, ReadOnlyFolder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MultiNode" : "SingleNode"; });

// On a multi-node system a player file the door's user may not open (strace
// refuses every open of it, as the permissions would) is named at once too:
// waiting as for another node's hold would only end later with a bare
// "Permission denied".
TEST(DeniedFile, IsNamedAtOnceOnAMultiNodeSystem) {
  RB_NEEDS_TOOL(::access("/usr/bin/strace", X_OK) == 0, "strace");
  NodeDir node;
  ConfigLines cfg = node.config();
  set_up_nodes(node, cfg, 1, 99);
  const std::string dat = std::filesystem::weakly_canonical(node.path()).string() + "/RATLBONE.DAT";
  DoorOptions o = node_session(node, 1, "JOHN SMITH", {});
  o.args = {"-f", "-qq", "-o", "/dev/null", "-P", "RATLBONE.DAT", "-P", dat, "-e", "trace=openat",
            "-e", "inject=openat:error=EACCES", o.binary};
  o.binary = "/usr/bin/strace";
  Door d(std::move(o));
  ASSERT_TRUE(d.wait_for_text("Press Any Key", 10)) << d.dump();
  ASSERT_TRUE(d.send(" "));
  EXPECT_TRUE(d.wait_for_text("RATLBONE.DAT could not be opened: Permission denied", 10)) << d.dump();
  EXPECT_EQ(d.wait_exit(10), 1) << d.dump();
  EXPECT_NE(node.error_log().find("ERROR 70"), std::string::npos) << node.error_log();
}

}  // namespace
}  // namespace e2e
