// Keyboard bytes from a terminal into door keys.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rb::KeyDecoder d;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // Feed in uneven chunks so sequences split across reads.
  size_t i = 0, step = 1;
  while (i < in.size()) {
    d.feed(in.substr(i, step));
    i += step;
    step = step % 7 + 1;
    while (!d.next().empty()) {
    }
    if (step == 3) d.timeout();
  }
  d.timeout();
  while (!d.next().empty()) {
  }
  return 0;
}
