// The multi-node maintenance lock when another node is slow to let go of the
// lock file this node has just created (strace refuses the lock 201 times,
// as a node stuck looking at the file would): the next attempt starts afresh
// and the caller reaches the menu, with no empty lock file left to stop
// every later session.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(MaintenanceLock, ANodeSlowToLetGoOfTheNewLockFileLeavesNoEmptyFile) {
  RB_NEEDS_TOOL(::access("/usr/bin/strace", X_OK) == 0, "strace");
  NodeDir node;
  ConfigLines cfg = node.config();
  Steps steps(node, cfg);
  set_up_nodes(node, cfg, 1, 99);
  const std::string lock = fs::weakly_canonical(node.path()).string() + "/RATLBONE.TMP";
  const std::string trace = node.path() + "/strace.out";

  DoorOptions o = node_session(node, 1, "JOHN SMITH", {});
  o.args.insert(o.args.begin(), {"-f", "-qq", "-o", trace, "-P", lock, "-e", "trace=fcntl", "-e",
                                 "inject=fcntl:error=EAGAIN:when=1..201", o.binary});
  o.binary = "/usr/bin/strace";
  Door d(std::move(o));
  ASSERT_TRUE(leave_before_playing(d, steps)) << d.dump();

  std::ifstream in(trace);
  std::stringstream calls;
  calls << in.rdbuf();
  size_t refused = 0;
  for (size_t at = 0; (at = calls.str().find("(INJECTED)", at)) != std::string::npos; ++at) ++refused;
  EXPECT_EQ(refused, 201u) << calls.str();
  EXPECT_FALSE(node.exists("RATLBONE.TMP"));
  EXPECT_TRUE(node.exists("RATLBONE.CHP"));
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
}

}  // namespace
}  // namespace e2e
