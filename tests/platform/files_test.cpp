/*
 * Runs the file layer against a real scratch directory: names are resolved and files opened,
 * locked, read, written and replaced. Each test that touches the disk builds its TempDir first,
 * because the relative names that follow are looked up inside it. Expected failures go through
 * code_of, which turns a RuntimeError into its number, so one table can hold successes (0) and
 * errors side by side. Contents are mostly checked through the TempDir or the filesystem library
 * and not through the File that wrote them, so a test sees what another program would see.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/error_code.h"
#include "platform/errors.h"
#include "support/test_session.h"

namespace rb {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::code_of;

// The drive prefix is dropped, backslashes become slashes, and each part of the path is matched
// against what the disk holds. NODE1\SUB\NEW.TXT shows the parts are independent: the two
// directories take their real spelling while the unknown last part stays as typed.
TEST(FilesResolve, DosNamesFindExistingFilesWithoutRegardToCase) {
  TempDir dir;
  fs::create_directories("node1/Sub");
  dir.write("node1/Sub/door.sys", "x");
  dir.write("RATLBONE.DAT", "x");
  dir.write("MixedCase.Txt", "x");
  struct Case {
    const char* given;
    const char* expect;
  } cases[] = {
      {"RATLBONE.DAT", "RATLBONE.DAT"},
      {"ratlbone.dat", "RATLBONE.DAT"},
      {"C:RATLBONE.DAT", "RATLBONE.DAT"},
      {"NODE1\\SUB\\DOOR.SYS", "node1/Sub/door.sys"},
      {"c:NODE1/sub\\Door.Sys", "node1/Sub/door.sys"},
      {"mixedcase.TXT", "MixedCase.Txt"},
      // New files keep the name as given; known directories are still matched.
      {"RATLBONE.LOG", "RATLBONE.LOG"},
      {"NODE1\\SUB\\NEW.TXT", "node1/Sub/NEW.TXT"},
      {"MISSING\\door.sys", "MISSING/door.sys"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_path(c.given), c.expect) << c.given;

  // After the drive is taken off, this is an absolute path whose front is already spelled right,
  // so only the last three parts change.
  std::string abs = dir.path() + "/NODE1/SUB/DOOR.SYS";
  EXPECT_EQ(resolve_path("C:" + abs), dir.path() + "/node1/Sub/door.sys");
  EXPECT_TRUE(file_exists("Node1\\Sub\\Door.Sys"));
  EXPECT_FALSE(file_exists("node1"));  // a directory is no file
  EXPECT_FALSE(file_exists("NOPE.DAT"));
}

// Needs a file system that tells case apart, since both names must exist at once.
TEST(FilesResolve, ExactNameWinsOverOtherCases) {
  TempDir dir;
  dir.write("door.sys", "lower");
  dir.write("DOOR.SYS", "upper");
  EXPECT_EQ(read_file("DOOR.SYS"), "upper");
  EXPECT_EQ(read_file("door.sys"), "lower");
  // Neither file matches exactly, so the order decides: 'D' (0x44) sorts before 'd' (0x64), which
  // makes the pick the same on each run.
  EXPECT_EQ(read_file("Door.Sys"), "upper");  // first in byte order
}

// The operations are stored as lambdas so that they throw inside code_of and not while the table
// is being built.
TEST(Files, OpenErrorsCarryTheDoorsCodes) {
  TempDir dir;
  dir.write("LOCKED.DAT", "x");
  ::chmod("LOCKED.DAT", 0);
  fs::create_directory("sub");
  dir.write("plainfile", "x");
  // Root may open a file whatever its mode bits say, so the LOCKED.DAT check would see 0 instead
  // of an error there and is left out.
  const bool root = ::geteuid() == 0;
  // The explicit length in the embedded NUL case matters: without it the string would end at the
  // NUL and be the valid name "A". The directory case accepts the error from either the open or
  // the read.
  struct Case {
    std::function<void()> op;
    int code;
    const char* what;
  } cases[] = {
      {[] { File::open("NOPE.DAT", Access::Read, Share::Plain); }, kFileNotFound, "missing file"},
      {[] { read_file("nope.txt"); }, kFileNotFound, "read_file of a missing file"},
      {[] { File::open("NODIR\\X.DAT", Access::Read, Share::Plain); }, kPathNotFound,
       "missing directory on read"},
      {[] { File::open("NODIR\\X.DAT", Access::Write, Share::Plain); }, kPathNotFound,
       "missing directory on create"},
      {[] { File::open("plainfile/X", Access::Read, Share::Plain); }, kPathNotFound,
       "a file used as a directory"},
      {[] { File::open("", Access::Read, Share::Plain); }, kBadFileName, "empty name"},
      {[] { File::open(std::string("A\0B", 3), Access::Write, Share::Plain); }, kBadFileName,
       "embedded NUL"},
      {[] { File::open(std::string(5000, 'A'), Access::Write, Share::Plain); }, kBadFileName,
       "name too long"},
      {[] { write_file_atomic("NODIR\\BULL.ANS", "x"); }, kPathNotFound,
       "atomic write into a missing directory"},
      {[] { File::open("sub", Access::Read, Share::Shared).read_all(); }, kDeviceIO,
       "reading a directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of(c.op), c.code) << c.what;
  if (!root) {
    EXPECT_EQ(code_of([] { File::open("LOCKED.DAT", Access::ReadWrite, Share::Plain); }),
              kPermissionDenied);
  }
}

// Both opens happen in one process, so the lock has to belong to the open file. Classic fcntl
// record locks belong to the process and would let every pair through.
TEST(Files, SharingModesConflictBetweenOpensOfOneProcess) {
  TempDir dir;
  dir.write("RATLBONE.DAT", "record");
  struct Case {
    Share first;
    Access first_access;
    Share second;
    Access second_access;
    // True when the second open must be refused while the first is held. Plain takes no part in
    // locking, so it conflicts with nothing, not even Exclusive.
    bool conflict;
  } cases[] = {
      {Share::Shared, Access::ReadWrite, Share::Shared, Access::Read, false},
      {Share::Shared, Access::Read, Share::Exclusive, Access::ReadWrite, true},
      {Share::Exclusive, Access::ReadWrite, Share::Shared, Access::Read, true},
      {Share::Exclusive, Access::Read, Share::Exclusive, Access::Read, true},
      {Share::DenyWrite, Access::Append, Share::DenyWrite, Access::Append, true},
      {Share::DenyWrite, Access::Append, Share::Shared, Access::ReadWrite, true},
      {Share::Plain, Access::ReadWrite, Share::Exclusive, Access::ReadWrite, false},
      {Share::Exclusive, Access::ReadWrite, Share::Plain, Access::Read, false},
  };
  for (const auto& c : cases) {
    // Must stay open across the next check, as its lock is what the second open runs into.
    File a = File::open("RATLBONE.DAT", c.first_access, c.first);
    // The lower-case name has to reach the same file, or there would be nothing to conflict with.
    // When the open succeeds, b closes at the end of the lambda and leaves no lock behind for the
    // later steps.
    int code = code_of([&] { File b = File::open("ratlbone.dat", c.second_access, c.second); });
    EXPECT_EQ(code, c.conflict ? kPermissionDenied : 0)
        << static_cast<int>(c.first) << " then " << static_cast<int>(c.second);
    a.close();
    // Closing drops the lock.
    EXPECT_EQ(code_of([&] { File::open("RATLBONE.DAT", c.second_access, c.second); }), 0);
  }
}

// A Write open empties the file, so the emptying must wait until the lock is held. Done the other
// way round, the refused open would still have wiped "champion".
TEST(Files, LockedWriteOpenLeavesTheOtherNodesDataAlone) {
  TempDir dir;
  dir.write("RATLBONE.CHP", "champion");
  File holder = File::open("RATLBONE.CHP", Access::ReadWrite, Share::Exclusive);
  EXPECT_EQ(code_of([] { File::open("RATLBONE.CHP", Access::Write, Share::Exclusive); }),
            kPermissionDenied);
  EXPECT_EQ(dir.read("RATLBONE.CHP"), "champion");
  holder.close();
  // The unnamed File lives to the end of this statement, so it is closed before the contents are
  // read back.
  File::open("RATLBONE.CHP", Access::Write, Share::Exclusive).append("new");
  EXPECT_EQ(dir.read("RATLBONE.CHP"), "new");
}

TEST(Files, TryLockExclusive) {
  TempDir dir;
  dir.write("RATLBONE.TMP", "");
  // Plain opens take no lock of their own, which lets both handles exist before either one tries
  // for it.
  File a = File::open("RATLBONE.TMP", Access::ReadWrite, Share::Plain);
  File b = File::open("RATLBONE.TMP", Access::ReadWrite, Share::Plain);
  EXPECT_TRUE(a.try_lock_exclusive());
  EXPECT_FALSE(b.try_lock_exclusive());
  a = File();  // moving over an open file closes it and drops its lock
  // The same handle that was refused now succeeds without being reopened, so a failed try does not
  // spoil it.
  EXPECT_TRUE(b.try_lock_exclusive());
}

TEST(Files, CreateNewIsExclusive) {
  TempDir dir;
  File lock = File::create_new("RATLBONE.TMP");
  EXPECT_TRUE(lock.is_open());
  EXPECT_TRUE(dir.exists("RATLBONE.TMP"));
  // The other spelling must collide too. On a disk that tells case apart, an exclusive create of
  // the name as given would simply make a second file.
  EXPECT_EQ(code_of([] { File::create_new("ratlbone.tmp"); }), kPermissionDenied);
  lock.close();
  remove_file("RATLBONE.TMP");
  EXPECT_FALSE(dir.exists("RATLBONE.TMP"));
  remove_file("RATLBONE.TMP");  // already gone: nothing to do
  EXPECT_EQ(code_of([] { File::create_new("NODIR/RATLBONE.TMP"); }), kPathNotFound);
}

TEST(Files, RecordsReadAndWriteInPlace) {
  TempDir dir;
  // The directory is empty, so this also shows that ReadWrite creates a missing file.
  File f = File::open("RATLBONE.DAT", Access::ReadWrite, Share::Shared);
  EXPECT_EQ(f.size(), 0);
  f.write_at(0, "AAAA");
  f.write_at(8, "CCCC");  // past the end: the gap reads as zero bytes
  f.write_at(4, "BBBB");
  EXPECT_EQ(f.size(), 12);
  EXPECT_EQ(f.read_at(4, 4), "BBBB");
  // read_some gives what there is: 100 bytes asked for at offset 10 of 12 yield two, and a start
  // beyond the end yields none. read_at below treats the same shortage as an error.
  EXPECT_EQ(f.read_some(10, 100), "CC");
  EXPECT_EQ(f.read_some(50, 4), "");
  EXPECT_EQ(code_of([&] { f.read_at(10, 4); }), kReadPastEnd);
  // Offset 12 is the end itself, so even one byte is too many.
  EXPECT_EQ(code_of([&] { f.read_at(12, 1); }), kReadPastEnd);
  // Cuts inside the second record: four A's and two B's remain.
  f.truncate(6);
  EXPECT_EQ(f.read_all(), "AAAABB");
  f.close();
  // ReadWrite keeps what is there; Write starts empty; Append adds.
  EXPECT_EQ(File::open("RATLBONE.DAT", Access::ReadWrite, Share::Plain).read_all(), "AAAABB");
  // Were the case not matched, this would start a second file and leave RATLBONE.DAT without the
  // "++".
  File::open("ratlbone.dat", Access::Append, Share::DenyWrite).append("++");
  EXPECT_EQ(dir.read("RATLBONE.DAT"), "AAAABB++");
  File::open("ratlbone.dat", Access::Write, Share::Plain).append("new");
  EXPECT_EQ(dir.read("RATLBONE.DAT"), "new");
}

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  TempDir dir;
  fs::create_directory("bull");
  dir.write("bull/score.ans", "old old old old");
  ::chmod("bull/score.ans", 0644);
  write_file_atomic("BULL\\SCORE.ANS", "new");
  EXPECT_EQ(dir.read("bull/score.ans"), "new");
  struct stat st {};
  ASSERT_EQ(::stat("bull/score.ans", &st), 0);
  // The new contents arrive in a new file, so the old file's mode has to be carried over to it.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // This target does not exist yet, and the NUL inside checks that the length is kept.
  write_file_atomic("RATLBONE.CFG", std::string("a\0b", 3));
  EXPECT_EQ(dir.read("RATLBONE.CFG"), std::string("a\0b", 3));
  // The walk goes into bull as well, so a temporary left beside either target would raise the
  // count.
  int entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 3);  // bull, bull/score.ans, RATLBONE.CFG
}

// Temporary files beside a file being replaced: those of killed writers go,
// one still being written (its writer's lock held) stays, and so does a
// sysop's copy that only looks like one.
TEST(Files, AReplacementRemovesWhatKilledWritersLeft) {
  TempDir dir;
  // The mode is a parameter because the leftovers differ in it: "backup" has six characters just
  // as "Qx81Zk" has, but the copy is 0644 and the host's file 0600.
  auto make = [&](const std::string& name, mode_t mode) {
    dir.write(name, "$argon2id$left behind");
    ::chmod(name.c_str(), mode);
  };
  make(".RATLBONE.CFG.a1B2c3", 0644);  // the file layer's form
  make("RATLBONE.ACC.Qx81Zk", 0600);   // the host's old form
  make("RATLBONE.ACC.backup", 0644);   // a sysop's copy
  make(".RATLBONE.ACC.w0rk1n", 0600);  // being written now
  // Stands in for a live writer. The Plain open takes no lock, so it is taken explicitly on the
  // next line.
  File writing = File::open(".RATLBONE.ACC.w0rk1n", Access::ReadWrite, Share::Plain);
  ASSERT_TRUE(writing.try_lock_exclusive());

  write_file_atomic("RATLBONE.CFG", "cfg");
  EXPECT_FALSE(fs::exists(".RATLBONE.CFG.a1B2c3"));
  // The old form is the host's, taken only by its private writes.
  EXPECT_TRUE(fs::exists("RATLBONE.ACC.Qx81Zk"));
  write_private_file("RATLBONE.ACC", "accounts");
  EXPECT_FALSE(fs::exists("RATLBONE.ACC.Qx81Zk"));
  EXPECT_TRUE(fs::exists("RATLBONE.ACC.backup"));
  EXPECT_TRUE(fs::exists(".RATLBONE.ACC.w0rk1n"));
  EXPECT_EQ(dir.read("RATLBONE.ACC"), "accounts");
  struct stat st {};
  ASSERT_EQ(::stat("RATLBONE.ACC", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  writing.close();
  // With the lock gone, the file that was spared a moment ago counts as abandoned and is cleared.
  write_private_file("RATLBONE.ACC", "again");
  EXPECT_FALSE(fs::exists(".RATLBONE.ACC.w0rk1n"));
  // Left are RATLBONE.CFG, RATLBONE.ACC and RATLBONE.ACC.backup.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(Files, AtomicWriteThroughALinkReplacesTheFileItNames) {
  TempDir dir;
  // One shared configuration, linked into the node by a relative link that
  // goes through a second link.
  fs::create_directories("shared");
  fs::create_directories("node1");
  dir.write("shared/ratlbone.cfg", "old");
  ::chmod("shared/ratlbone.cfg", 0640);
  // A relative link is read from the directory that holds it, so this one means
  // shared/ratlbone.cfg wherever the caller stands.
  fs::create_symlink("ratlbone.cfg", "shared/current.cfg");
  fs::create_symlink("../shared/current.cfg", "node1/RATLBONE.CFG");
  const bool root = ::geteuid() == 0;
  if (root) {
    // Giving a file to another user takes root, so ownership is checked only then.
    ASSERT_EQ(::chown("shared/ratlbone.cfg", 4321, 8765), 0);
  }

  // Renaming the new file over the name as given would turn the link into a plain file and cut the
  // node off from the shared configuration. The links must be followed first.
  write_file_atomic("NODE1\\RATLBONE.CFG", "new");
  EXPECT_TRUE(fs::is_symlink("node1/RATLBONE.CFG"));
  EXPECT_TRUE(fs::is_symlink("shared/current.cfg"));
  EXPECT_EQ(fs::read_symlink("node1/RATLBONE.CFG"), "../shared/current.cfg");
  EXPECT_EQ(dir.read("shared/ratlbone.cfg"), "new");
  struct stat st {};
  ASSERT_EQ(::stat("shared/ratlbone.cfg", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
  }
  // The temporary file was made beside the target and renamed away.
  EXPECT_EQ(std::distance(fs::directory_iterator("shared"), fs::directory_iterator()), 2);
  // Only the link itself; a temporary file here would mean the work was done beside the link and
  // not beside its target.
  EXPECT_EQ(std::distance(fs::directory_iterator("node1"), fs::directory_iterator()), 1);

  // A link to a file not made yet: the file appears where the link points.
  fs::create_symlink("elsewhere.ans", "BULL.ANS");
  write_file_atomic("BULL.ANS", "fresh");
  EXPECT_TRUE(fs::is_symlink("BULL.ANS"));
  EXPECT_EQ(dir.read("elsewhere.ans"), "fresh");

  // A loop of links names no file.
  fs::create_symlink("LOOP.B", "LOOP.A");
  fs::create_symlink("LOOP.A", "LOOP.B");
  // Following the links has to end with an error and not run on for ever.
  EXPECT_EQ(code_of([] { write_file_atomic("LOOP.A", "x"); }), kDeviceIO);
  EXPECT_TRUE(fs::is_symlink("LOOP.A"));
}

// CR LF counts as one break, while LF CR counts as two: in "a\n\rb" the LF ends "a" and the CR
// ends an empty line. A break at the end of the text opens no further line, so "\r\n" is one empty
// line and "" is none.
TEST(Files, SplitLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace rb
