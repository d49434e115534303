// Files replaced whole survive a power cut and a killed writer. The door is
// run under strace: the month's end, which replaces the champion file, the
// results and the bulletins and sets the player file aside, shows in its
// system calls every new file flushed before the rename that puts it in
// place, nothing written to it after, and the folder flushed after every
// rename. A door killed half way through a replacement leaves its
// temporary file; the next session removes it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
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

constexpr const char* kStrace = "/usr/bin/strace";

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A temporary name of a replacement: ".NAME.XXXXXX".
bool temporary_name(const std::string& base) {
  static const std::regex form(R"(\..+\.[A-Za-z0-9]{6})");
  return std::regex_match(base, form);
}

std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (temporary_name(e.path().filename().string())) out.push_back(e.path().filename().string());
  return out;
}

// A door of a March folder on April 1st, under strace with `trace` args.
DoorOptions month_end_session(NodeDir& node, const std::vector<std::string>& strace_args) {
  node.write_file("RATLBONE.CHP", month_champions("03-01-2027", 28).encode());
  node.write_file("RATLBONE.DAT", month_player("MARCH ONE", 700, 28, "03-28-2027").encode() +
                                      month_player("MARCH TWO", 1900, 28, "03-28-2027").encode());
  DoorOptions o = node_session(node, 1, "APRIL CALLER", clock_from("2027-04-01 09:00:00"));
  o.args = strace_args;
  o.args.push_back(o.binary);
  o.binary = kStrace;
  return o;
}

// One node of a folder, its doors run under strace at a faked time.
class DurableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    RB_NEEDS_TOOL(::access(kStrace, X_OK) == 0, "strace");
    RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
    set_up_nodes(node, cfg, 1, 99);
  }
  NodeDir node;
  ConfigLines cfg = node.config();
  Steps steps{node, cfg};
};

TEST_F(DurableFiles, EveryReplacementIsOnTheDiskBeforeAndAfterItsRename) {
  const std::string folder = fs::canonical(node.path()).string();
  const std::string trace = node.path() + "/calls.out";
  Door d(month_end_session(node, {"-f", "-qq", "-y", "-o", trace, "-e",
                                  "trace=write,pwrite64,writev,pwritev,pwritev2,ftruncate,fsync,fdatasync,"
                                  "rename,renameat,renameat2,close"}));
  ASSERT_TRUE(leave_before_playing(d, steps)) << d.dump();
  ASSERT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
  ASSERT_EQ(node.read_file("RATLBONE.RES").size(), 2 * rb::kResultRecordSize);

  // Per file (by the path strace shows for a descriptor): whether it has
  // been flushed since it was last written.
  std::map<std::string, bool> flushed;
  // Renames whose folder has not been flushed since.
  std::vector<std::string> unsynced;
  std::vector<std::string> renames;
  static const std::regex fd_call(R"(^\d+ +(\w+)\(\d+<([^>]*)>)");
  static const std::regex rename_call(
      R"re(^\d+ +rename(?:at2?)?\((?:[^,]*, )?"([^"]*)", (?:[^,]*, )?"([^"]*)".*= 0)re");
  std::istringstream lines(read_text(trace));
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, fd_call)) {
      const std::string call = m[1], path = m[2];
      if (line.find(" = -1 ") != std::string::npos) continue;
      if (call == "fsync" || call == "fdatasync") {
        flushed[path] = true;
        if (path == folder) unsynced.clear();
      } else if (call != "close") {
        flushed[path] = false;
      }
    } else if (std::regex_search(line, m, rename_call)) {
      std::string from = m[1], to = m[2];
      if (from[0] != '/') from = folder + "/" + from;
      if (to[0] != '/') to = folder + "/" + to;
      renames.push_back(fs::path(from).filename().string() + " -> " + fs::path(to).filename().string());
      EXPECT_EQ(fs::path(to).parent_path().string(), folder) << line;
      if (temporary_name(fs::path(from).filename().string())) {
        EXPECT_TRUE(flushed.count(from) && flushed[from]) << "renamed before it was flushed: " << line;
      }
      // Each rename is flushed before the next: a later one's flush does not
      // save an earlier one from a power cut in between.
      EXPECT_TRUE(unsynced.empty()) << "the folder was not flushed after: " << unsynced.front();
      unsynced.assign(1, line);
    }
  }
  EXPECT_TRUE(unsynced.empty()) << "the folder was not flushed after: " << unsynced.front();
  // The results replaced and the month's player file set aside.
  std::string shown;
  for (const std::string& r : renames) shown += r + "\n";
  for (const char* name : {"RATLBONE.RES", "RATLBONE.OLD"})
    EXPECT_NE(shown.find(std::string("-> ") + name), std::string::npos) << name << " in\n" << shown;
}

TEST_F(DurableFiles, ATemporaryFileOfAKilledWriterIsRemovedByTheNext) {
  // Killed as it flushes its first new file, before the rename.
  {
    Door killed(month_end_session(node, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                         "inject=fsync:signal=SIGKILL:when=1"}));
    ASSERT_TRUE(killed.wait_for_text("Press Any Key", 10)) << killed.dump();
    ASSERT_TRUE(killed.send(" "));
    killed.wait_exit(kFilePatience);
  }
  const std::vector<std::string> left = leftovers(node.path());
  ASSERT_EQ(left.size(), 1u) << "a killed writer leaves its temporary file";

  Door next(node_session(node, 1, "APRIL CALLER", clock_from("2027-04-01 09:00:00")));
  ASSERT_TRUE(leave_before_playing(next, steps)) << next.dump();
  EXPECT_TRUE(leftovers(node.path()).empty()) << left[0];
  EXPECT_EQ(node.read_file("RATLBONE.RES").size(), 2 * rb::kResultRecordSize);
}

}  // namespace
}  // namespace e2e
