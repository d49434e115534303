// The sign-in reader on whatever a caller can send: overlong lines, control
// bytes, terminal sequences, telnet commands in the middle of a password,
// all cut into uneven reads. Whatever comes in, a line stays within its
// limit and holds no control byte (a name only printable ASCII, a password
// 8-bit bytes too), a secret line echoes nothing (a bell at its limit), and every telnet
// answer is a whole command, never more of them than the caller sent commands
// (each request gets one answer at most, so two ends cannot loop).
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/signin_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool telnet = data[0] & 1;
  const bool secret = data[0] & 2;
  // Names are short; a password's limit is in bytes.
  const size_t max_len = secret ? rb::host::SignInReader::kMaxSecretBytes - data[1] % 8 * 64 : 1 + data[1] % 140;
  data += 2;
  size -= 2;
  rb::host::SignInReader r(telnet);
  std::string out = r.greeting();
  size_t answers = 0, commands = 0;
  std::string line;
  size_t pos = 0;
  while (pos < size) {
    // The byte at a cut point tells how long the next read is.
    const size_t len = 1 + data[pos] % 32;
    const size_t n = std::min(len, size - pos);
    r.feed(std::string(reinterpret_cast<const char*>(data + pos), n));
    for (size_t i = pos; i < pos + n && i + 1 < size; ++i)
      if (data[i] == 255 && data[i + 1] >= 251 && data[i + 1] <= 254) ++commands;  // an upper bound
    pos += n;
    while (r.next_line(max_len, secret, line)) {
      if (line.size() > max_len || line.size() > rb::host::SignInReader::kMaxSecretBytes) __builtin_trap();
      for (char ch : line) {
        const auto c = static_cast<uint8_t>(ch);
        if (c < 0x20 || c == 0x7f || (c > 0x7e && !secret)) __builtin_trap();
      }
    }
    const std::string o = r.take_output();
    // What goes back: telnet answers (IAC, verb, option), and the echo.
    for (size_t i = 0; i < o.size(); ++i) {
      const auto c = static_cast<uint8_t>(o[i]);
      if (c == 255) {
        if (!telnet || i + 2 >= o.size() || static_cast<uint8_t>(o[i + 1]) < 251) __builtin_trap();
        if (++answers > commands) __builtin_trap();  // an answer nobody asked for
        i += 2;
      } else if (secret && c != '\r' && c != '\n' && c != '\a') {
        __builtin_trap();  // a secret echoed
      } else if (c != '\r' && c != '\n' && c != '\b' && c != '\a' && (c < 0x20 || c > 0x7e)) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
