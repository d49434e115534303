#include "host/node_lock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/test_session.h"

#include "host/door32.h"

namespace rb::host {
namespace {

using test::TempDir;

TEST(HostNodeLock, TheLowestFreeNodeIsTakenUntilItsHolderGoes) {
  TempDir dir;
  NodeLock one = NodeLock::take_lowest(dir.path(), 2);
  EXPECT_EQ(one.node(), 1);
  EXPECT_GE(one.fd(), 10) << "kept clear of the door's descriptors";
  NodeLock two = NodeLock::take_lowest(dir.path(), 2);
  EXPECT_EQ(two.node(), 2);
  EXPECT_EQ(NodeLock::take_lowest(dir.path(), 2).node(), 0) << "all busy";
  one = NodeLock();
  EXPECT_EQ(NodeLock::take_lowest(dir.path(), 2).node(), 1);

  // A process that inherited the lock holds the node on after we let go.
  NodeLock three = NodeLock::take_lowest(dir.path(), 3);
  ASSERT_EQ(three.node(), 1);
  // The child lives until we close our end of `go`: it holds the node for
  // exactly as long as the checks take, however slow the machine.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(go[1]);
    char c;
    while (::read(go[0], &c, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(go[0]);
  three = NodeLock();
  EXPECT_EQ(NodeLock::take_lowest(dir.path(), 3).node(), 3) << "node 1 still held by the child, 2 by us";
  ::close(go[1]);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(NodeLock::take_lowest(dir.path(), 3).node(), 1) << "the child's copy went with it";
}

TEST(HostNodeLock, ANameIsHeldByOneCallWhateverItsCaseOrBlanks) {
  TempDir dir;
  NameHold liz = NameHold::take(dir.path(), "Liz");
  ASSERT_TRUE(liz.held());
  for (const char* same : {"LIZ", " liz ", "lIz"}) EXPECT_FALSE(NameHold::take(dir.path(), same).held()) << same;
  EXPECT_TRUE(NameHold::take(dir.path(), "Lizzy").held());
  EXPECT_TRUE(NameHold::take(dir.path(), "Liy").held());
  // Another process, as the next call is, finds it held.
  const pid_t pid = ::fork();
  if (pid == 0) {
    liz = NameHold();  // the child's copy only
    ::_exit(NameHold::take(dir.path(), "liz").held() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another process took a held name";
  liz = NameHold();
  EXPECT_TRUE(NameHold::take(dir.path(), "LIZ").held()) << "let go with its holder";
}

TEST(HostDropFile, Door32ForTelnetAndForAPlainStream) {
  TempDir dir;
  DropInfo d;
  d.telnet = true;
  d.name = "Ann Example";
  d.minutes = 25;
  d.node = 2;
  std::filesystem::create_directories(dir.path() + "/nodes/2");
  EXPECT_EQ(write_door32(dir.path(), d), "nodes/2/DOOR32.SYS");
  std::ifstream f(dir.path() + "/nodes/2/DOOR32.SYS", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "2\r\n3\r\n115200\r\nRattle-Bones host\r\n0\r\nAnn Example\r\nAnn Example\r\n10\r\n25\r\n1\r\n2\r\n");
  d.telnet = false;
  EXPECT_EQ(door32_text(d).substr(0, 3), "1\r\n");
}

TEST(HostNodeLock, FoldersMadeForNodesKeepTheDoorFoldersGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder another group needs root here";
  TempDir dir;
  const gid_t group = 65534;  // nogroup: any group the maker is not in by default
  ASSERT_EQ(::chown(dir.path().c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 02770), 0);
  // nodes/ made before the sysop set the bit: plain, with the maker's group.
  ASSERT_EQ(::mkdir((dir.path() + "/nodes").c_str(), 0775), 0);
  ASSERT_EQ(::chown((dir.path() + "/nodes").c_str(), static_cast<uid_t>(-1), 0), 0);
  ASSERT_EQ(::chmod((dir.path() + "/nodes").c_str(), 0775), 0);
  NodeLock one = NodeLock::take_lowest(dir.path(), 1);
  ASSERT_EQ(one.node(), 1);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/nodes").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_ISGID) << "the bit is set on what the host owns";
  for (const char* p : {"/nodes/1", "/nodes/1/NODE.LCK"}) {
    ASSERT_EQ(::stat((dir.path() + p).c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_gid, group) << p;
  }
}

}  // namespace
}  // namespace rb::host
