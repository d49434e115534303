// What the files do alike on every system.
#include "platform/files.h"

#include <algorithm>

#include "platform/errors.h"

namespace rb {

std::string read_file(std::string_view dos_name, Share share) {
  return File::open(dos_name, Access::Read, share).read_all();
}

std::string File::read_at(int64_t offset, size_t n) const {
  std::string out = read_some(offset, n);
  if (out.size() != n) throw RuntimeError(kReadPastEnd);
  return out;
}

std::string File::read_all() const {
  std::string out;
  int64_t offset = 0;
  for (;;) {
    std::string chunk = read_some(offset, 65536);
    if (chunk.empty()) break;
    offset += static_cast<int64_t>(chunk.size());
    out += chunk;
  }
  return out;
}

// The bytes a write of n at offset is about to cover, in a file of `size`
// bytes: put back if the write fails part way, so a record file never keeps
// a torn record.
std::string File::overwritten(int64_t offset, size_t n, int64_t size) const {
  if (offset >= size) return {};
  const int64_t end = std::min(offset + static_cast<int64_t>(n), size);
  return read_some(offset, static_cast<size_t>(end - offset));
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace rb
