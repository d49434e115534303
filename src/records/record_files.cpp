/*
 * Prepares names for matching and ranks players straight from the file's bytes, without decoding
 * whole records. A key is trimmed, then upper-cased. Standings pair each score with its record
 * index, sort highest first and keep the indexes.
 */
#include "records/record_files.h"

#include <algorithm>
#include <numeric>

namespace rb {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view trim_blanks(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  // An empty or all-blank name ends here; substr would throw on npos.
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::string name_key(std::string_view name) {
  std::string k(trim_blanks(name));
  for (char& c : k) c = ascii_upper(c);
  return k;
}

int16_t saturate16(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

int64_t month_score_at(std::string_view image, size_t i) {
  // month_score sits at offset 286 of the 570-byte record.
  uint64_t v = 0;
  // Record 2 starts at byte 1140, so its score is read from 1426, low byte first.
  const size_t off = i * kPlayerRecordSize + 286;
  for (int b = 0; b < 8; ++b)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(image[off + b])) << (8 * b);
  return static_cast<int64_t>(v);
}

std::vector<uint32_t> standings_order(std::string_view image) {
  const size_t n = whole_records(image, kPlayerRecordSize);
  std::vector<std::pair<int64_t, uint32_t>> keyed(n);
  for (size_t i = 0; i < n; ++i) keyed[i] = {month_score_at(image, i), static_cast<uint32_t>(i)};
  // Stable, so equal scores keep file order and the earlier record ranks first.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = keyed[i].second;
  return order;
}

}  // namespace rb
