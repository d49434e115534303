// A caller's telnet stream, cut into uneven reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  rb::TelnetFilter whole, split;
  const std::string once = whole.input(in);
  std::string pieces;
  size_t i = 0, step = 1;
  while (i < in.size()) {
    pieces += split.input(in.substr(i, step));
    i += step;
    step = step % 5 + 1;
  }
  // Where the reads end must not change what the door sees, and filtering
  // never adds bytes.
  if (pieces != once || once.size() > in.size()) __builtin_trap();

  // Whatever the door sends comes back unchanged through a filter, apart
  // from the line ends telnet folds.
  std::string plain;
  for (char c : in)
    if (c != '\r') plain += c;
  if (rb::TelnetFilter().input(rb::TelnetFilter::output(plain)) != plain) __builtin_trap();
  return 0;
}
