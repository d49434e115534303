/*
 * Checks that renaming finds both names in any case, replaces a file already there, and reports
 * failures by the door's error codes. The failing cases depend on the successful move before them,
 * which leaves RATLBONE.OLD as the one file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/errors.h"
#include "platform/files.h"
#include "support/test_session.h"

namespace rb {
namespace {

TEST(FilesRename, MovesOverAnExistingNameAndMapsErrors) {
  test::TempDir dir;
  dir.write("ratlbone.dat", "new");
  dir.write("RATLBONE.OLD", "old");
  rename_file("RATLBONE.DAT", "ratlbone.old");  // both found without regard to case
  EXPECT_FALSE(dir.exists("ratlbone.dat"));
  EXPECT_EQ(dir.read("RATLBONE.OLD"), "new");
  // The target kept the spelling it had on disk, not the one passed in.
  EXPECT_FALSE(dir.exists("ratlbone.old"));

  struct Case {
    const char* from;
    const char* to;
    int code;
  } cases[] = {
      {"RATLBONE.DAT", "RATLBONE.OLD", kFileNotFound},
      {"NOWHERE\\RATLBONE.DAT", "RATLBONE.X", kPathNotFound},
      {"RATLBONE.OLD", "NOWHERE\\RATLBONE.X", kPathNotFound},
      {"", "RATLBONE.X", kBadFileName},
  };
  for (const Case& c : cases) {
    // Stays 0 if nothing is thrown, which matches no expected code.
    int code = 0;
    try {
      rename_file(c.from, c.to);
    } catch (const RuntimeError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code) << c.from << " -> " << c.to;
  }
  // None of the failed renames touched the file.
  EXPECT_EQ(dir.read("RATLBONE.OLD"), "new");
}

}  // namespace
}  // namespace rb
