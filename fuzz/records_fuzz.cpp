// Player, champion and result records from arbitrary bytes: decode and
// encode again without reading past the buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string b(reinterpret_cast<const char*>(data), size);
  if (b.size() >= rb::kPlayerRecordSize) {
    auto p = rb::PlayerRecord::decode(b);
    if (p.encode() != b.substr(0, rb::kPlayerRecordSize)) __builtin_trap();
  }
  if (b.size() >= rb::kChampionRecordSize) {
    auto c = rb::ChampionRecord::decode(b);
    (void)c.encode();
  }
  if (b.size() >= rb::kResultRecordSize) {
    auto r = rb::ResultRecord::decode(b);
    (void)r.encode();
  }
  return 0;
}
