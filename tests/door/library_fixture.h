#pragma once
// Small screen libraries built in a test's temporary directory.
#include <string>
#include <vector>

#include "door/screen_library.h"
#include "support/test_session.h"

namespace rb::test {

// A library image whose screen k (from 1) is texts[k - 1].
inline std::string make_library(const std::vector<std::string>& texts) {
  std::string index, body;
  const int32_t first = static_cast<int32_t>(texts.size()) * kIndexEntrySize + 1;
  for (size_t k = 0; k < texts.size(); ++k) {
    ScreenIndexEntry e;
    e.start = first + static_cast<int32_t>(body.size());
    e.length = static_cast<int32_t>(texts[k].size());
    e.name = "screen " + std::to_string(k + 1);
    index += encode_index_entry(e);
    body += texts[k];
  }
  return index + body;
}

// Writes RATLBONE.SLB with screen `number` holding `text` and the others empty.
inline void write_library_with(const TempDir& dir, int number, const std::string& text) {
  std::vector<std::string> texts(static_cast<size_t>(number));
  texts[static_cast<size_t>(number - 1)] = text;
  dir.write("RATLBONE.SLB", make_library(texts));
}

}  // namespace rb::test
