// --help and --version, as a new sysop first types them: in an empty folder
// and in a node folder, each program answers on standard output, exits 0 and
// leaves the folder exactly as it was; an unknown "--" option is refused.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <cctype>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/keys.h"
#include "e2e/support/node_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct Program {
  std::string name;
  std::string binary;
};

std::vector<Program> programs() {
  std::vector<Program> p = {{"ratlbone", RB_BINARY}, {"slbtool", RB_SLBTOOL}};
#ifdef RB_HOST_BINARY
  p.push_back({"ratlbone-host", RB_HOST_BINARY});
#endif
  return p;
}

// Every entry of a folder with its size and modification time.
std::map<std::string, std::pair<uintmax_t, int64_t>> snapshot(const std::string& dir) {
  std::map<std::string, std::pair<uintmax_t, int64_t>> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    out[e.path().string()] = {static_cast<uintmax_t>(st.st_size),
                              static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  return out;
}

// A node folder as a BBS leaves it before a call: configuration, screens,
// help text and a drop file.
void make_node(const NodeDir& node) {
  node.write_config(node.config());
  node.write_door_sys(CallerInfo{});
}

struct Answer {
  int status;
  std::string out;
  std::string err;
};

Answer ask(const Program& p, const std::string& dir, const std::string& arg, CallerLink link = CallerLink::Pipes) {
  DoorOptions o;
  o.binary = p.binary;
  o.args = {arg};
  o.dir = dir;
  o.link = link;
  Door d(o);
  const int status = d.wait_exit(10);
  d.pump();
  return {status, d.raw(), d.stderr_text()};
}

TEST(InfoOptions, HelpAndVersionAnswerAndLeaveTheFolderAlone) {
  for (const Program& p : programs()) {
    for (bool node_folder : {false, true}) {
      NodeDir dir;
      if (!node_folder) {
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
      } else {
        make_node(dir);
      }
      const auto before = snapshot(dir.path());
      const std::string where = p.name + (node_folder ? " in a node folder" : " in an empty folder");
      for (const std::string arg : {"--help", "-h", "--version"}) {
        Answer a = ask(p, dir.path(), arg);
        EXPECT_EQ(a.status, 0) << where << " " << arg << "\n" << a.err;
        EXPECT_TRUE(a.err.empty()) << where << " " << arg << ": " << a.err;
        if (arg == "--version") {
          EXPECT_NE(a.out.find(p.name), std::string::npos) << where << ": " << a.out;
          EXPECT_NE(a.out.find("1.3"), std::string::npos) << where << ": " << a.out;
          EXPECT_EQ(a.out.find('\n'), a.out.size() - 1) << where << ": one line: " << a.out;
        } else {
          EXPECT_NE(a.out.find("sage"), std::string::npos) << where << " " << arg << ": " << a.out;
          EXPECT_EQ(a.out.find('\x1b'), std::string::npos) << where << ": plain text, no terminal codes";
        }
      }
      EXPECT_EQ(snapshot(dir.path()), before) << where << ": the folder changed";
    }
  }
}

TEST(InfoOptions, TheDoorsHelpNamesItsWordsEnvironmentAndFiles) {
  NodeDir dir;
  Answer a = ask({"ratlbone", RB_BINARY}, dir.path(), "--help");
  for (const char* want : {"LOCAL", "FOSSIL", "SETUP", "EDIT", "ALIAS", "SPLIT", "UTF8", "TELNET", "AUTO", "?",
                           "DROP_FILE", "RATLBONE_CONSOLE", "RATLBONE_MONO", "RATLBONE.CFG", "RATLBONE.DAT",
                           "RATLBONE.SLB", "sysop-guide.md"})
    EXPECT_NE(a.out.find(want), std::string::npos) << want << " missing from\n" << a.out;

  // Each command word has its own entry in the list of words (a "?" in a
  // sentence is not the word "?"), and each name stands whole.
  const std::string words = a.out.substr(0, a.out.find("\nEnvironment:"));
  for (const std::string w : {"LOCAL", "FOSSIL", "SETUP", "EDIT", "ALIAS", "SPLIT", "UTF8", "TELNET", "AUTO",
                              "LEAGUE", "?", "DROP_FILE"})
    EXPECT_NE(words.find("\n  " + w + " "), std::string::npos) << w << " has no entry among the words in\n" << a.out;
  auto whole = [&](const std::string& name) {
    auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'; };
    for (size_t at = a.out.find(name); at != std::string::npos; at = a.out.find(name, at + 1)) {
      const size_t end = at + name.size();
      // A sentence's full stop after the name is not part of it.
      const bool after_ok = end == a.out.size() || !part(a.out[end]) ||
                            (a.out[end] == '.' && (end + 1 == a.out.size() || !part(a.out[end + 1])));
      if ((at == 0 || !part(a.out[at - 1])) && after_ok) return true;
    }
    return false;
  };
  for (const std::string n : {"RATLBONE_CONSOLE", "RATLBONE_MONO", "RATLBONE.CFG", "RATLBONE.DAT", "RATLBONE.SLB",
                              "sysop-guide.md"})
    EXPECT_TRUE(whole(n)) << n << " is not named whole in\n" << a.out;
}

// What --help and the manual page say the door answers is what it answers:
// the status a too-small terminal gets, and the word that asks the caller's
// terminal about its character set (once described as finding the line).
TEST(InfoOptions, TheHelpAndTheManualPageTellTheExitStatusesAndWordsAsTheDoorActs) {
  NodeDir node;
  node.write_config(node.config());
  DoorOptions small;
  small.args = {"LOCAL"};
  small.dir = node.path();
  small.link = CallerLink::Pty;
  small.caller_rows = 24;
  small.caller_cols = 79;
  Door d(small);
  const int refused = d.wait_exit(10);
  ASSERT_EQ(refused, 1) << d.dump();

  const std::string help = ask({"ratlbone", RB_BINARY}, node.path(), "--help").out;
  std::ifstream page(std::string(RB_SOURCE_DIR) + "/docs/man/ratlbone.6");
  std::stringstream man;
  man << page.rdbuf();
  const std::string man_text = man.str();
  const auto section = [](const std::string& text, const std::string& from, const std::string& to) {
    const size_t a = text.find(from);
    return a == std::string::npos ? std::string() : text.substr(a, text.find(to, a) - a);
  };
  const std::string help_status = section(help, "Exit status:", "LEAGUE:");
  EXPECT_NE(help_status.find(std::to_string(refused) + " when LOCAL, SETUP or\nEDIT is refused a terminal smaller"),
            std::string::npos)
      << help_status;
  const std::string man_status = section(man_text, ".SH EXIT STATUS", ".SH EXAMPLES");
  EXPECT_NE(man_status.find(".B " + std::to_string(refused) + "\nwhen a LOCAL game, SETUP or EDIT is refused"),
            std::string::npos)
      << man_status;

  const std::string help_auto = section(help, "  AUTO ", "\n");
  EXPECT_NE(help_auto.find("UTF-8 or code page 437"), std::string::npos) << help_auto;
  const std::string man_auto = section(man_text, ".B AUTO\n", ".TP");
  EXPECT_NE(man_auto.find("UTF-8 or code page 437"), std::string::npos) << man_auto;
}

// Every file a game leaves in the node folder is one the help names as
// written (it once left out RATLBONE.TBL, the table locks' file).
TEST(InfoOptions, TheHelpNamesEveryFileAGameLeaves) {
  NodeDir node;
  node.write_config(node.config());
  std::set<std::string> before;
  for (const auto& e : fs::directory_iterator(node.path())) before.insert(e.path().filename().string());
  DoorOptions o;
  o.args = {"LOCAL"};
  o.dir = node.path();
  o.link = CallerLink::Pty;
  Door d(o);
  ASSERT_TRUE(d.wait_for_text("Press Any Key")) << d.dump();
  ASSERT_TRUE(d.send(keys::kEnter));
  ASSERT_TRUE(d.wait_for_text("Press 1, 2, 3, 4 or A")) << d.dump();
  ASSERT_TRUE(d.send(keys::kF10));
  ASSERT_EQ(d.wait_exit(), 0) << d.dump();

  const std::string help = ask({"ratlbone", RB_BINARY}, node.path(), "--help").out;
  const size_t from = help.find("written:");
  ASSERT_NE(from, std::string::npos) << help;
  const std::string written = help.substr(from, help.find("\n\n", from) - from);
  int made = 0;
  for (const auto& e : fs::directory_iterator(node.path())) {
    const std::string name = e.path().filename().string();
    if (before.count(name)) continue;
    ++made;
    EXPECT_NE(written.find(name), std::string::npos) << name << " is not among\n" << written;
  }
  EXPECT_GT(made, 0) << "the game wrote nothing";
}

TEST(InfoOptions, HelpAtANodesTerminalReturnsAtOnce) {
  // Once it printed nothing and waited for the caller here.
  NodeDir dir;
  make_node(dir);
  const auto before = snapshot(dir.path());
  Answer a = ask({"ratlbone", RB_BINARY}, dir.path(), "--help", CallerLink::Pty);
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_NE(a.out.find("LOCAL"), std::string::npos) << a.out;
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(InfoOptions, AnUnknownDoubleDashOptionIsRefusedWithStatusTwo) {
  for (const Program& p : programs()) {
    NodeDir dir;
    make_node(dir);
    const auto before = snapshot(dir.path());
    Answer a = ask(p, dir.path(), "--frobnicate");
    EXPECT_EQ(a.status, 2) << p.name << "\n" << a.out << a.err;
    EXPECT_NE(a.err.find("--frobnicate"), std::string::npos) << p.name << ": " << a.err;
    EXPECT_EQ(a.err.find('\n'), a.err.size() - 1) << p.name << ": one line: " << a.err;
    EXPECT_EQ(snapshot(dir.path()), before) << p.name;
  }
}

}  // namespace
}  // namespace e2e
