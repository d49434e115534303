// A board's rlogin handshake and the bytes after it, cut into uneven reads:
// where the reads end changes nothing, a handshake taken holds only what a
// name or terminal type may, and window size reports never become keys.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/rlogin.h"

namespace {

bool printable(const std::string& s, size_t max) {
  if (s.size() > max) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using rb::host::HandshakeReader;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  HandshakeReader whole, split;
  const HandshakeReader::State once = whole.feed(in);
  HandshakeReader::State pieces = HandshakeReader::State::More;
  for (size_t i = 0, step = 1; i < in.size(); i += step, step = step % 7 + 1) pieces = split.feed(in.substr(i, step));
  if (in.empty()) pieces = split.state();
  if (once != pieces) __builtin_trap();
  if (once == HandshakeReader::State::Bad && (whole.fault() != split.fault() || whole.fault().empty())) __builtin_trap();
  if (once != HandshakeReader::State::Done) {
    if (in.size() > HandshakeReader::kMaxBytes && once == HandshakeReader::State::More) __builtin_trap();
    return 0;
  }
  const rb::host::Handshake& a = whole.handshake();
  const rb::host::Handshake& b = split.handshake();
  if (a.client_user != b.client_user || a.server_user != b.server_user || a.terminal != b.terminal ||
      whole.rest() != split.rest())
    __builtin_trap();
  if (!printable(a.client_user, HandshakeReader::kMaxUser) || !printable(a.server_user, HandshakeReader::kMaxUser) ||
      !printable(a.terminal, HandshakeReader::kMaxTerminal))
    __builtin_trap();

  // The keys after the handshake: the same however they are split, never
  // more than was sent; bytes with no 0xff among them pass as they are, and
  // a report among them is taken out whole.
  rb::host::RloginInput one, many;
  const std::string keys = one.feed(whole.rest());
  std::string split_keys;
  const std::string& rest = whole.rest();
  for (size_t i = 0, step = 1; i < rest.size(); i += step, step = step % 13 + 1)
    split_keys += many.feed(std::string_view(rest).substr(i, step));
  if (keys != split_keys || keys.size() > rest.size()) __builtin_trap();
  std::string plain;
  for (char c : rest)
    if (c != '\xff') plain += c;
  const std::string report("\xff\xff" "ss\0\x18\0\x50\0\0\0\0", 12);
  rb::host::RloginInput clean;
  const size_t half = plain.size() / 2;
  if (clean.feed(plain.substr(0, half) + report + plain.substr(half)) != plain) __builtin_trap();
  return 0;
}
