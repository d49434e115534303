// Writes on a disk that fills up part way: the file is left as it was and
// the error names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "platform/files.h"
#include "support/file_bytes.h"
#include "support/small_disk.h"

namespace rb {
namespace {

namespace fs = std::filesystem;
using rbtest::put;
using rbtest::slurp;

// The failure of `op`, which must fail.
RuntimeError failure_of(const std::function<void()>& op) {
  try {
    op();
  } catch (const RuntimeError& e) {
    return e;
  }
  ADD_FAILURE() << "the write did not fail";
  return RuntimeError(0);
}

// Seven 570-byte records fill 3,990 bytes of the file's first 4,096-byte
// block: an eighth gets 106 bytes in before the disk is full.
TEST(FilesFullDisk, AFailedWriteLeavesTheFileAsItWas) {
  struct Case {
    const char* name;
    std::string before;  // the file's bytes
    int64_t at;          // where the 570 bytes go; -1 appends
  } cases[] = {
      {"a record appended", std::string(3990, 'r'), 3990},
      {"a partial record at the end overwritten", std::string(3990, 'r') + std::string(50, 'p'), 3990},
      {"a line appended", std::string(3990, 'r'), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::SmallDisk disk;
    RB_NEED_SMALL_DISK(disk);
    const std::string dat = disk.path() + "/RATLBONE.DAT";
    put(dat, c.before);
    disk.fill();
    File f = File::open(dat, c.at < 0 ? Access::Append : Access::ReadWrite, Share::Shared);
    const RuntimeError e = failure_of([&] {
      if (c.at < 0) f.append(std::string(570, 'n'));
      else f.write_at(c.at, std::string(570, 'n'));
    });
    EXPECT_EQ(e.code(), 57);
    EXPECT_EQ(e.file(), dat);
    EXPECT_NE(e.detail().find("could not be written: No space left on device"), std::string::npos) << e.detail();
    EXPECT_EQ(slurp(dat), c.before);
  }
}

TEST(FilesFullDisk, AFileReplacedWholeStaysTheOldOne) {
  test::SmallDisk disk;
  RB_NEED_SMALL_DISK(disk);
  const std::string cfg = disk.path() + "/RATLBONE.CFG";
  put(cfg, "old\r\n");
  disk.fill();
  const RuntimeError e = failure_of([&] { write_file_atomic(cfg, std::string(8192, 'n')); });
  EXPECT_EQ(e.code(), 57);
  EXPECT_EQ(e.file(), cfg);
  EXPECT_EQ(slurp(cfg), "old\r\n");
  // Nothing is left under a temporary name.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(disk.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2);  // the configuration and the filler
}

}  // namespace
}  // namespace rb
