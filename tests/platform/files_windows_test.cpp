// The Windows forms of the files, run under wine: names with "\" and a drive,
// byte-range locks that conflict as the sharing modes ask and go with the
// handle, replacements moved over a file another node has open.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/error_code.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace rb {
namespace {

namespace fs = std::filesystem;

// A fresh folder made the current one for the test's life.
class WinDir {
 public:
  // Must be built inside a running test, whose name goes into the folder's name. The seed can
  // repeat from run to run, so anything an earlier run left there is removed first.
  WinDir() {
    old_ = fs::current_path();
    path_ = fs::temp_directory_path() /
            ("rbwin-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
    fs::current_path(path_);
  }
  ~WinDir() {
    // Windows will not remove a folder that is a process's current one, so the old one is restored
    // before the removal.
    fs::current_path(old_);
    // The form with an error code does not throw, which matters in a destructor. Files declared
    // after the WinDir are destroyed, and so closed, before this runs.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Replaces the whole file. The stream is a temporary, so the bytes are on disk by the next
  // statement, and binary mode keeps "\r\n" from being altered.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  // A missing file reads as "", the same as an empty one.
  std::string read(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path old_, path_;
};

using test::code_of;

TEST(WindowsFiles, NamesWithBackslashesAndADriveReachTheFile) {
  WinDir dir;
  fs::create_directories("node1");
  dir.write("node1/DOOR32.SYS", "drop");
  EXPECT_EQ(read_file("node1\\DOOR32.SYS"), "drop");
  EXPECT_EQ(read_file("NODE1\\door32.sys"), "drop") << "Windows names are case-blind";
  const std::string full = dir.path().string() + "\\node1\\DOOR32.SYS";
  // Makes sure the temporary folder's path really starts with a drive letter; otherwise the checks
  // below would not test one.
  ASSERT_EQ(full[1], ':') << full;
  EXPECT_EQ(read_file(full), "drop");
  EXPECT_TRUE(file_exists(full));
  EXPECT_FALSE(file_exists("node1"));
}

TEST(WindowsFiles, OpenErrorsCarryTheDoorsCodes) {
  WinDir dir;
  fs::create_directory("sub");
  // Operations are kept as lambdas so that each throws inside code_of. The NUL case gives its
  // length, as the text would otherwise stop at "A".
  struct Case {
    std::function<void()> op;
    int code;
    const char* what;
  } cases[] = {
      {[] { File::open("NOPE.DAT", Access::Read, Share::Plain); }, kFileNotFound, "missing file"},
      {[] { File::open("NODIR\\X.DAT", Access::Read, Share::Plain); }, kPathNotFound, "missing folder on read"},
      {[] { File::open("NODIR\\X.DAT", Access::Write, Share::Plain); }, kPathNotFound, "missing folder on create"},
      {[] { File::open("", Access::Read, Share::Plain); }, kBadFileName, "empty name"},
      {[] { File::open(std::string("A\0B", 3), Access::Write, Share::Plain); }, kBadFileName, "embedded NUL"},
      {[] { write_file_atomic("NODIR\\BULL.ANS", "x"); }, kPathNotFound, "replacement into a missing folder"},
      {[] { File::open("sub", Access::Read, Share::Shared).read_all(); }, kDeviceIO, "reading a folder"},
      {[] { rename_file("NOPE.DAT", "OTHER.DAT"); }, kFileNotFound, "renaming a missing file"},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of(c.op), c.code) << c.what;
}

TEST(WindowsFiles, SharingModesConflictAndTheLockGoesWithTheHandle) {
  WinDir dir;
  dir.write("RATLBONE.DAT", "record");
  struct Case {
    Share first;
    Access first_access;
    Share second;
    Access second_access;
    // Whether the second open must be refused while the first is held. Plain asks for no lock, so
    // both rows with it expect success, even against Exclusive.
    bool conflict;
  } cases[] = {
      {Share::Shared, Access::ReadWrite, Share::Shared, Access::Read, false},
      {Share::Shared, Access::Read, Share::Exclusive, Access::ReadWrite, true},
      {Share::Exclusive, Access::ReadWrite, Share::Shared, Access::Read, true},
      {Share::Exclusive, Access::Read, Share::Exclusive, Access::Read, true},
      {Share::DenyWrite, Access::Append, Share::DenyWrite, Access::Append, true},
      {Share::Plain, Access::ReadWrite, Share::Exclusive, Access::ReadWrite, false},
      {Share::Exclusive, Access::ReadWrite, Share::Plain, Access::Read, false},
  };
  for (const auto& c : cases) {
    File a = File::open("RATLBONE.DAT", c.first_access, c.first);
    // On success b closes as the lambda ends, so only a's lock is left for close to drop.
    EXPECT_EQ(code_of([&] { File b = File::open("ratlbone.dat", c.second_access, c.second); }),
              c.conflict ? kPermissionDenied : 0)
        << static_cast<int>(c.first) << " then " << static_cast<int>(c.second);
    a.close();
    EXPECT_EQ(code_of([&] { File::open("RATLBONE.DAT", c.second_access, c.second); }), 0);
  }
  // A write open that cannot have its lock leaves the holder's data alone.
  File holder = File::open("RATLBONE.DAT", Access::ReadWrite, Share::Exclusive);
  EXPECT_EQ(code_of([] { File::open("RATLBONE.DAT", Access::Write, Share::Exclusive); }), kPermissionDenied);
  // A byte-range lock on Windows also stops other handles from reading the locked bytes. That this
  // read gets all of "record" while holder is open shows the exclusive lock does not cover the
  // data.
  EXPECT_EQ(dir.read("RATLBONE.DAT"), "record");
  File other = File::open("RATLBONE.DAT", Access::ReadWrite, Share::Plain);
  // Having the file open was allowed, since Plain asks for no lock, but taking the lock is not
  // while holder lives.
  EXPECT_FALSE(other.try_lock_exclusive());
  holder = File();  // moving over an open file closes it and drops its lock
  EXPECT_TRUE(other.try_lock_exclusive());
}

TEST(WindowsFiles, RecordsAppendsAndExclusiveCreates) {
  WinDir dir;
  {
    // The inner block closes this handle before the log part begins.
    File f = File::open("RATLBONE.DAT", Access::ReadWrite, Share::Shared);
    f.write_at(0, std::string(10, 'a'));
    // Ten bytes at 0 and four at 20 make 24; the gap from 10 to 19 has to read as zero bytes.
    f.write_at(20, "tail");
    EXPECT_EQ(f.size(), 24);
    EXPECT_EQ(f.read_at(20, 4), "tail");
    EXPECT_EQ(f.read_at(10, 10), std::string(10, '\0'));
    // 22 + 4 is 26, two bytes past the end, and read_at gives no short result.
    EXPECT_EQ(code_of([&] { f.read_at(22, 4); }), kReadPastEnd);
    f.truncate(10);
    EXPECT_EQ(f.read_all(), std::string(10, 'a'));
  }
  File::open("RATLBONE.LOG", Access::Append, Share::DenyWrite).append("one\r\n");
  // Opened while the log holds 5 bytes and kept open while it grows to 10.
  File log = File::open("RATLBONE.LOG", Access::Append, Share::Plain);
  dir.write("RATLBONE.LOG", "one\r\ntwo\r\n");  // another node wrote meanwhile
  // The end must be found when writing and not when opening: text put at the remembered offset 5
  // would land on top of "two".
  log.append("three\r\n");
  EXPECT_EQ(dir.read("RATLBONE.LOG"), "one\r\ntwo\r\nthree\r\n");
  File::open("RATLBONE.LOG", Access::Write, Share::Plain).append("new");
  EXPECT_EQ(dir.read("RATLBONE.LOG"), "new");

  File lock = File::create_new("RATLBONE.TMP");
  EXPECT_EQ(code_of([] { File::create_new("ratlbone.tmp"); }), kPermissionDenied);
  // Closed first, so that the removal does not meet an open handle.
  lock.close();
  remove_file("RATLBONE.TMP");
  EXPECT_FALSE(file_exists("RATLBONE.TMP"));
  remove_file("RATLBONE.TMP");  // already gone: nothing to do
}

TEST(WindowsFiles, AReplacementIsWholeOrNotAtAllWhileAnotherNodeHasTheFileOpen) {
  WinDir dir;
  dir.write("SCORES.ANS", "old bulletin");
  // The length, 3 + 1 + 8, carries the text past its NUL.
  const std::string fresh("new\0bulletin", 12);
  // Counts the entries with another name; each comparison adds 0 or 1.
  auto only_the_bulletin = [&] {
    int others = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) others += e.path().filename() != "SCORES.ANS";
    return others == 0;
  };
  {
    // Older Windows keeps the name of an open file until it is closed: the
    // replacement is then refused as a sharing violation, which the door
    // retries, and the old bulletin stays whole.
    File reader = File::open("SCORES.ANS", Access::Read, Share::Plain);
    // Both outcomes are accepted, and the checks that follow depend on which one came. What is
    // ruled out is a mixture of old and new bytes.
    const int code = code_of([&] { write_file_atomic("SCORES.ANS", fresh); });
    EXPECT_TRUE(code == 0 || code == kPermissionDenied) << code;
    EXPECT_EQ(dir.read("SCORES.ANS"), code == 0 ? fresh : "old bulletin");
    EXPECT_EQ(reader.read_all(), "old bulletin") << "the open file is the old one";
    EXPECT_TRUE(only_the_bulletin()) << "no temporary file is left";
  }
  // The reader has closed by now, so the replacement has to succeed; an error thrown here would
  // fail the test.
  write_file_atomic("SCORES.ANS", fresh);
  EXPECT_EQ(dir.read("SCORES.ANS"), fresh);
  EXPECT_TRUE(only_the_bulletin());
  // A killed writer's temporary file goes with the next replacement; one
  // another writer still has open stays.
  dir.write(".SCORES.ANS.4242.tmp", "half a bulletin");
  dir.write(".SCORES.ANS.4343.tmp", "being written");
  {
    // Plays the other writer through the Windows call itself. The sharing flags leave out
    // FILE_SHARE_DELETE, so the system refuses to delete the file while this handle is open, and
    // the replacement must succeed all the same.
    HANDLE writing = CreateFileW((dir.path() / ".SCORES.ANS.4343.tmp").wstring().c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writing, INVALID_HANDLE_VALUE);
    write_file_atomic("SCORES.ANS", fresh);
    EXPECT_FALSE(fs::exists(dir.path() / ".SCORES.ANS.4242.tmp"));
    EXPECT_TRUE(fs::exists(dir.path() / ".SCORES.ANS.4343.tmp"));
    CloseHandle(writing);
  }
  // With the handle closed, the second leftover can be deleted and only the bulletin stays.
  write_file_atomic("SCORES.ANS", fresh);
  EXPECT_TRUE(only_the_bulletin());
  rename_file("SCORES.ANS", "SCORES.BAK");
  EXPECT_EQ(dir.read("SCORES.BAK"), fresh);
  EXPECT_FALSE(file_exists("SCORES.ANS"));
}

TEST(WindowsFiles, BytesOfATableOfHoldsAndWhetherAFileIsStillTheNamedOne) {
  WinDir dir;
  // Eight bytes, so the places 3 and 4 locked below lie inside the file.
  dir.write("RATLBONE.TBL", std::string(8, '\0'));
  File a = File::open("RATLBONE.TBL", Access::ReadWrite, Share::Plain);
  File b = File::open("RATLBONE.TBL", Access::ReadWrite, Share::Plain);
  EXPECT_TRUE(a.try_lock_byte(3));
  // The two handles belong to one process, so the hold is tied to the handle and not to the
  // process.
  EXPECT_FALSE(b.try_lock_byte(3));
  EXPECT_TRUE(b.try_lock_byte(4)) << "a place beside is free";
  a.close();
  EXPECT_TRUE(b.try_lock_byte(3)) << "closing lets go of the places taken";

  EXPECT_TRUE(b.is_named("ratlbone.tbl"));
  b.close();
  File old = File::open("RATLBONE.TMP", Access::ReadWrite, Share::Plain);
  EXPECT_TRUE(old.is_named("RATLBONE.TMP"));
  // The rename must work while old is still open, and the handle follows the file to its new name.
  rename_file("RATLBONE.TMP", "GONE.TMP");
  dir.write("RATLBONE.TMP", "another node's");
  // The name exists again but belongs to a different file, so is_named has to compare the files
  // themselves and not the name used at opening.
  EXPECT_FALSE(old.is_named("RATLBONE.TMP"));
  // A name with no file behind it gives a plain false and no error.
  EXPECT_FALSE(old.is_named("NOPE.TMP"));
}

}  // namespace
}  // namespace rb
