#pragma once
// Test fixtures of the records tests.
#include <map>
#include <string>

#include "door/screen_library.h"
#include "support/test_session.h"

namespace rb::test {

// A screen library whose screens are empty but for the given texts: the
// records code shows its screens, and the tests read only what the records
// code prints itself (or a marker text of their own).
inline void write_blank_library(const TempDir& dir, const std::map<int, std::string>& texts = {},
                                int screens = 60) {
  std::string index, body;
  const int32_t first = screens * kIndexEntrySize + 1;
  for (int i = 1; i <= screens; ++i) {
    auto it = texts.find(i);
    const std::string text = it == texts.end() ? std::string() : it->second;
    index += encode_index_entry(
        ScreenIndexEntry{first + static_cast<int32_t>(body.size()), static_cast<int32_t>(text.size()), "screen"});
    body += text;
  }
  dir.write("RATLBONE.SLB", index + body);
}

}  // namespace rb::test
