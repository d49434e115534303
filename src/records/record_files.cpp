#include "records/record_files.h"

#include <algorithm>
#include <numeric>

namespace rb {

int64_t month_score_at(std::string_view image, size_t i) {
  // month_score sits at offset 286 of the 570-byte record.
  uint64_t v = 0;
  const size_t off = i * kPlayerRecordSize + 286;
  for (int b = 0; b < 8; ++b)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(image[off + b])) << (8 * b);
  return static_cast<int64_t>(v);
}

std::vector<uint32_t> standings_order(std::string_view image) {
  const size_t n = whole_records(image, kPlayerRecordSize);
  std::vector<std::pair<int64_t, uint32_t>> keyed(n);
  for (size_t i = 0; i < n; ++i) keyed[i] = {month_score_at(image, i), static_cast<uint32_t>(i)};
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = keyed[i].second;
  return order;
}

}  // namespace rb
