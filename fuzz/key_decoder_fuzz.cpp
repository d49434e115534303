// Keyboard bytes from a terminal into door keys, as the local console (UTF-8)
// and a caller's link (code page 437) decode them; and the caller's keys on
// their way through the pause after an ESC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/caller_keys.h"
#include "platform/key_decoder.h"

namespace {

// Every key is one character (never NUL) or NUL and a scan code.
void check(const std::string& k) {
  const bool ok = (k.size() == 1 && k[0] != '\0') || (k.size() == 2 && k[0] == '\0');
  if (!ok) std::abort();
}

void drain(rb::KeyDecoder& d) {
  for (std::string k = d.next(); !k.empty(); k = d.next()) check(k);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (bool utf8 : {true, false}) {
    rb::KeyDecoder d(utf8);
    // Feed in uneven chunks so sequences split across reads.
    size_t i = 0, step = 1;
    while (i < in.size()) {
      d.feed(in.substr(i, step));
      i += step;
      step = step % 7 + 1;
      drain(d);
      if (step == 3) d.timeout();
    }
    d.timeout();
    drain(d);
    if (d.pending()) std::abort();  // a timeout decides everything
  }

  // The caller's keys, a byte at a time, the steady clock moving a little
  // per byte: a half-read key is never waited for longer than the wait
  // after a sequence's last byte.
  rb::CallerKeys keys;
  double now = 1000;
  for (char c : in) {
    keys.feed(c, now);
    now += static_cast<uint8_t>(c) % 4 * 0.2;
    for (std::string k = keys.next(now); !k.empty(); k = keys.next(now)) check(k);
    if (keys.time_left(now) > rb::CallerKeys::kSequenceWait) std::abort();
  }
  // Once nobody types, every byte becomes a key.
  now += rb::CallerKeys::kSequenceWait;
  for (std::string k = keys.next(now); !k.empty(); k = keys.next(now)) check(k);
  if (keys.time_left(now) != -1) std::abort();
  return 0;
}
