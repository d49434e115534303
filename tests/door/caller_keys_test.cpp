#include "door/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace rb {
namespace {

// Bytes arriving at given times, and the keys the game is handed: each key
// as it is taken, the pieces of a half-read sequence decided when their
// wait is over.
std::vector<std::string> keys_of(const std::vector<std::pair<double, std::string>>& arrivals) {
  CallerKeys keys;
  std::vector<std::string> out;
  auto take = [&](double now) {
    for (std::string k = keys.next(now); !k.empty(); k = keys.next(now)) out.push_back(k);
  };
  double now = 1000;  // steady seconds
  for (const auto& [at, bytes] : arrivals) {
    // The wait before the bytes, as the input loop sleeps: up to the time
    // the half-read sequence is decided, then on.
    while (keys.time_left(now) >= 0 && now + keys.time_left(now) < 1000 + at) {
      now += keys.time_left(now);
      take(now);
    }
    now = 1000 + at;
    for (char b : bytes) keys.feed(b, now);
    take(now);
  }
  now += 10;
  take(now);
  return out;
}

TEST(CallerKeys, ASequenceSplitAcrossASlowNetworkArrivesWhole) {
  const std::string down = std::string(1, '\0') + 'P', up = std::string(1, '\0') + 'H',
                    home = std::string(1, '\0') + 'G';
  struct Case {
    const char* what;
    std::vector<std::pair<double, std::string>> arrivals;
    std::vector<std::string> keys;
  } cases[] = {
      {"ESC [ then B 0.8 s later", {{0, "\x1b["}, {0.8, "B"}}, {down}},
      {"ESC, [ and B each 0.4 s apart", {{0, "\x1b"}, {0.4, "["}, {0.8, "B"}}, {down}},
      {"ESC O then A 1.5 s later", {{0, "\x1bO"}, {1.5, "A"}}, {up}},
      {"every byte of ESC [ 1 ~ late", {{0, "\x1b["}, {1.5, "1"}, {3.0, "~"}}, {home}},
      {"a lone ESC is decided after its pause", {{0, "\x1b"}, {0.6, "[B"}}, {"\x1b", "[", "B"}},
      {"a sequence whose end never came is dropped", {{0, "\x1b["}, {2.5, "B"}}, {"B"}},
      {"ESC ESC stays two ESC keys", {{0, "\x1b\x1b"}, {0.6, "x"}}, {"\x1b", "\x1b", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(keys_of(c.arrivals), c.keys) << c.what;
}

}  // namespace
}  // namespace rb
