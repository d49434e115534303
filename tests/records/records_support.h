#pragma once
// Test fixtures of the records tests.
#include <string>

#include "door/screen_library.h"
#include "support/test_session.h"

namespace rb::test {

// A screen library whose every screen is empty: the records code shows its
// screens, and the tests read only what the records code prints itself.
inline void write_blank_library(const TempDir& dir, int screens = 60) {
  std::string lib;
  for (int i = 0; i < screens; ++i) lib += encode_index_entry(ScreenIndexEntry{1, 0, "blank"});
  dir.write("RATLBONE.SLB", lib);
}

}  // namespace rb::test
