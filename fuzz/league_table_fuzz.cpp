// RATLBONE.LGT from arbitrary bytes (a damaged or hand-edited table): the
// reader refuses it or reads a table that writes back and reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "league/settings.h"
#include "league/table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  rb::league::Table t;
  try {
    t = rb::league::decode_table(bytes);
  } catch (const rb::league::LeagueError&) {
    return 0;
  }
  const std::string text = rb::league::encode_table(t);
  rb::league::Table again;
  try {
    again = rb::league::decode_table(text);
  } catch (const rb::league::LeagueError&) {
    __builtin_trap();  // the table's own writing must read back
  }
  if (rb::league::encode_table(again) != text) __builtin_trap();
  // What callers see is made from it without fault.
  for (const auto& [month, boards] : t.months) (void)rb::league::league_rows(t, month);
  t.keep_around("2026-12");
  return 0;
}
