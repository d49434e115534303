// A caller's telnet stream, cut into uneven reads, through the filter alone
// and through the real link on a socket handed over as DOOR32.SYS does; and
// the door's answers to it, which a client confirming them must not make
// it answer again.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/link.h"
#include "platform/telnet.h"

namespace {

// What the door reads off a telnet socket when the caller sends `in` in
// pieces: every byte the link offers until the socket is drained.
std::string through_the_link(std::string_view in) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) __builtin_trap();
  auto link = rb::make_system_link();
  rb::LinkOptions o;
  o.inherited_fd = sv[0];
  o.inherited_type = 2;
  link->set_options(o);
  int16_t answer = 0;
  link->serial_open(0, answer, 0, 0, 0, 3, 0);

  std::string got;
  auto drain = [&] {
    for (;;) {
      while (link->serial_data_waiting()) got += static_cast<char>(link->serial_read());
      pollfd p{sv[0], POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;  // nothing more has arrived
    }
  };
  size_t i = 0, step = 1;
  while (i < in.size()) {
    const size_t n = std::min(in.size() - i, step * 997 % 6000 + 1);
    if (write(sv[1], in.data() + i, n) != static_cast<ssize_t>(n)) __builtin_trap();
    i += n;
    ++step;
    drain();
  }
  drain();
  // The caller is still there: commands alone never look like a hang-up.
  if (link->serial_carrier_lost()) __builtin_trap();
  link->serial_close();
  close(sv[0]);
  close(sv[1]);
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  rb::TelnetFilter whole, split;
  whole.offer();
  split.offer();
  const std::string once = whole.input(in);
  const std::string answers = whole.take_answers();
  std::string pieces, split_answers;
  size_t i = 0, step = 1;
  while (i < in.size()) {
    pieces += split.input(in.substr(i, step));
    split_answers += split.take_answers();
    i += step;
    step = step % 5 + 1;
  }
  // Where the reads end must not change what the door sees or answers, and
  // filtering never adds bytes.
  if (pieces != once || split_answers != answers || once.size() > in.size()) __builtin_trap();

  // Answers are whole option commands, and the last one about each side's
  // option states where it now stands: a client that confirms those (DO for
  // WILL, DONT for WONT ...) gets nothing back, so nothing can loop. A
  // timing mark is a new question every time and is not confirmed.
  using namespace rb::telnet;
  if (answers.size() % 3 != 0) __builtin_trap();
  std::array<uint8_t, 512> last{};  // [side * 256 + option]: the verb, 0 for none
  for (size_t k = 0; k < answers.size(); k += 3) {
    const uint8_t iac = static_cast<uint8_t>(answers[k]);
    const uint8_t verb = static_cast<uint8_t>(answers[k + 1]);
    const uint8_t option = static_cast<uint8_t>(answers[k + 2]);
    if (iac != kIac || verb < kWill || verb > kDont) __builtin_trap();
    if (option == kTimingMark) continue;
    last[(verb == kWill || verb == kWont ? 0 : 256) + option] = verb;
  }
  std::string confirm;
  for (size_t k = 0; k < last.size(); ++k) {
    const uint8_t verb = last[k];
    if (verb == 0) continue;
    const uint8_t mirror = verb == kWill ? kDo : verb == kWont ? kDont : verb == kDo ? kWill : kWont;
    confirm += static_cast<char>(kIac);
    confirm += static_cast<char>(mirror);
    confirm += static_cast<char>(k % 256);
  }
  // An unfinished command or subnegotiation at the end of the input would
  // swallow the confirmation: IAC SE twice brings any state back to data.
  whole.input("\xff\xf0\xff\xf0");
  whole.take_answers();
  whole.input(confirm);
  if (!whole.take_answers().empty()) __builtin_trap();

  // The link delivers exactly what the filter keeps, however the socket
  // splits the stream, and loses nothing to a run of bare commands.
  if (through_the_link(in) != once) __builtin_trap();

  // Whatever the door sends comes back unchanged through a filter, apart
  // from the line ends telnet folds.
  std::string plain;
  for (char c : in)
    if (c != '\r') plain += c;
  if (rb::TelnetFilter().input(rb::TelnetFilter::output(plain)) != plain) __builtin_trap();
  return 0;
}
