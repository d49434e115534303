#include "platform/link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/errors.h"
#include "platform/signals.h"
#include "platform/telnet.h"

namespace rb {
namespace {

// A byte string with NULs kept.
template <size_t N>
std::string B(const char (&s)[N]) {
  // N counts the literal's closing NUL, which is left off; the NULs inside stay because the length
  // is given.
  return std::string(s, N - 1);
}

TEST(Telnet, CommandsAreRemovedFromTheCallersStream) {
  const std::string iac = "\xff";
  // The pieces are joined with + because a hex escape swallows the hex digits after it: "\x01a"
  // would be one byte, not 1 and then 'a'.
  struct Case {
    std::string in;
    std::string out;
    const char* what;
  } cases[] = {
      {"hello", "hello", "plain data"},
      {iac + "\xfb\x01" + "a" + iac + "\xfd\x03" + "b" + iac + "\xfc\x18" + iac + "\xfe\x1f", "ab",
       "WILL DO WONT DONT"},
      {"x" + iac + iac + "y", "x\xffy", "IAC IAC is a 255 byte"},
      {iac + B("\xfa\x18\x00VT100") + iac + "\xf0" + "z", "z", "subnegotiation"},
      {iac + "\xfa\x1f" + iac + iac + "\x50" + iac + "\xf0" + "k", "k", "escaped 255 inside SB"},
      {iac + "\xf1" + iac + "\xf9" + iac + "\xf6" + "q", "q", "NOP, GA, AYT"},
      {B("a\r\nb\r\0c\rd"), "a\rb\rc\rd", "CR LF and CR NUL"},
      {"\r\r\n", "\r\r", "CR CR LF"},
      {"\r" + iac + "\xf1" + "\n", "\r\n", "a command between CR and LF"},
      {"\n", "\n", "a lone LF"},
      {iac + "\xfa\x18" + iac + "\xfb\x01" + "m", "m", "SB without SE, then a command"},
  };
  for (const auto& c : cases) {
    TelnetFilter whole;
    EXPECT_EQ(whole.input(c.in), c.out) << c.what;
    // The same bytes one at a time: state carries across reads.
    TelnetFilter split;
    std::string got;
    for (char ch : c.in) got += split.input(std::string_view(&ch, 1));
    EXPECT_EQ(got, c.out) << c.what << " (byte by byte)";
  }
  // Going out, each 255 is doubled so that the far end does not take it for the start of a
  // command.
  EXPECT_EQ(TelnetFilter::output("a\xff" "b\xff\xff"), "a\xff\xff" "b\xff\xff\xff\xff");
}

TEST(Telnet, EndlessSubnegotiationKeepsNothing) {
  TelnetFilter f;
  EXPECT_EQ(f.input("\xff\xfa\x18"), "");
  std::string junk(1 << 20, 'j');
  // Eight rounds of 1 MiB inside one subnegotiation give nothing out, and its end is still
  // recognised afterwards.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f.input(junk), "");
  EXPECT_EQ(f.input("\xff\xf0ok"), "ok");
}

TEST(LinkPorts, PortNumbersAndBaseAddressesNameDevices) {
  // The port may be a number from 1 to 4 or a base address, such as 1016 for the first port. A
  // path given outright wins, and an unknown port gives "".
  struct Case {
    int port;
    std::string path;
    std::string expect;
  } cases[] = {
      {1, "", "/dev/ttyS0"},    {2, "", "/dev/ttyS1"},    {3, "", "/dev/ttyS2"},
      {4, "", "/dev/ttyS3"},    {1016, "", "/dev/ttyS0"}, {760, "", "/dev/ttyS1"},
      {1000, "", "/dev/ttyS2"}, {744, "", "/dev/ttyS3"},  {5, "", ""},
      {0, "", ""},              {1234, "", ""},           {0, "/dev/ttyUSB0", "/dev/ttyUSB0"},
  };
  for (const auto& c : cases) EXPECT_EQ(serial_device_path(c.port, c.path), c.expect) << c.port;
}

// Reads what the peer has, waiting a bounded time for the first bytes.
std::string peer_read(int fd, size_t want) {
  std::string got;
  char buf[65536];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Waits (bounded) for the link to see input or a lost carrier.
bool link_waits_for_data(Link& link) {
  // At most 100 rounds of 50 ms, about 5 seconds. Data is asked for before the carrier, so bytes
  // sent just before a hang-up still count.
  for (int i = 0; i < 100; ++i) {
    if (link.serial_data_waiting()) return true;
    if (link.serial_carrier_lost()) return false;
    // When the link has no descriptor this is -1, which poll ignores, so the round is just a
    // pause.
    pollfd p{link.poll_fd(), POLLIN, 0};
    ::poll(&p, 1, 50);
  }
  return false;
}

// Asks before each read, because serial_read gives 0 when nothing waits and that could not be told
// from a real NUL byte.
std::string read_all_waiting(Link& link) {
  std::string s;
  while (link.serial_data_waiting()) s += static_cast<char>(link.serial_read());
  return s;
}

class LinkSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
    link = make_system_link();
  }
  void TearDown() override {
    // The link goes first, while the descriptors it was using are still open.
    link.reset();
    // A test that closes an end itself sets it to -1, so that it is not closed twice.
    for (int& fd : sv)
      if (fd >= 0) ::close(fd);
  }
  // Sequenced packets keep write boundaries: one packet per write.
  std::string next_packet() {
    pollfd p{sv[1], POLLIN, 0};
    // A timeout gets a text of its own, since "" already stands for a closed or failed socket.
    if (::poll(&p, 1, 3000) <= 0) return "(nothing)";
    // A packet larger than the buffer would lose its tail, so the buffer is far larger than what
    // the tests send.
    std::string buf(300000, '\0');
    ssize_t n = ::recv(sv[1], buf.data(), buf.size(), 0);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
  }
  bool packet_waiting() {
    pollfd p{sv[1], POLLIN, 0};
    // A wait of 0 only looks, so it can show that nothing was written so far.
    return ::poll(&p, 1, 0) > 0;
  }

  int sv[2] = {-1, -1};
  std::unique_ptr<Link> link;
};

TEST_F(LinkSocket, StandardIoCarriesBytesExactlyInOneWritePerFlush) {
  LinkOptions o;
  o.stdin_fd = o.stdout_fd = sv[0];
  link->set_options(o);
  int16_t answer = 0;
  // With 1 as the last argument the link takes the standard I/O descriptors, and the second
  // argument receives the answer.
  link->serial_open(1, answer, 0, 0, 0, 3, 1);
  EXPECT_EQ(answer, Link::kFossilAnswer);
  link->serial_set_carrier_mode(1);
  EXPECT_FALSE(link->serial_carrier_lost());
  EXPECT_EQ(link->poll_fd(), sv[0]);

  std::string all;
  // Every byte value, 0 and 255 among them, must pass unchanged when telnet is off.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  link->serial_send("\x1b[2J");
  link->serial_send(all);
  link->serial_send("\r\n");
  EXPECT_FALSE(packet_waiting());  // collected until the door waits
  link->flush();
  // Three sends arrive as one packet, so the flush made a single write.
  EXPECT_EQ(next_packet(), "\x1b[2J" + all + "\r\n");
  EXPECT_FALSE(packet_waiting());
  link->flush();  // nothing collected: nothing written
  EXPECT_FALSE(packet_waiting());

  ASSERT_EQ(::write(sv[1], "k\xff\r\n", 4), 4);
  ASSERT_TRUE(link_waits_for_data(*link));
  EXPECT_EQ(read_all_waiting(*link), "k\xff\r\n");  // no telnet on standard I/O
  EXPECT_EQ(link->serial_read(), 0);                // nothing waiting: 0 at once
}

TEST_F(LinkSocket, PeerGoneIsACarrierLossThatStays) {
  LinkOptions o;
  o.stdin_fd = o.stdout_fd = sv[0];
  link->set_options(o);
  int16_t answer = 0;
  link->serial_open(1, answer, 0, 0, 0, 3, 1);
  ASSERT_EQ(::write(sv[1], "bye", 3), 3);
  ::close(sv[1]);
  sv[1] = -1;
  // The peer is already gone, yet the three bytes it sent must be handed over before the loss is
  // reported.
  EXPECT_EQ(read_all_waiting(*link), "bye");  // what was sent before is still read
  EXPECT_TRUE(link->serial_carrier_lost());
  EXPECT_EQ(link->poll_fd(), -1);  // nothing left to wake a wait
  link->serial_send(std::string(100000, 'x'));  // dropped, no SIGPIPE
  link->flush();
  EXPECT_TRUE(link->serial_carrier_lost());
  EXPECT_FALSE(link->serial_data_waiting());
  link->serial_close();
}

// The offer a telnet link opens with: WILL ECHO, WILL SGA.
const std::string kOffer = "\xff\xfb\x01\xff\xfb\x03";

// A socket a BBS hands down has been negotiated by the BBS: the door offers
// nothing (its offer would reach the caller as text), still strips telnet
// from what it reads and answers the requests it gets.
TEST_F(LinkSocket, InheritedTelnetSocketOffersNothingAndFiltersBothWays) {
  LinkOptions o;
  o.inherited_fd = sv[0];
  o.inherited_type = 2;
  link->set_options(o);
  int16_t irq = 0;
  link->serial_open(1, irq, 0, 0, 0, 3, 0);
  EXPECT_FALSE(link->serial_carrier_lost());

  link->serial_send("pip \xfe, IAC \xff!");
  link->flush();
  EXPECT_EQ(next_packet(), "pip \xfe, IAC \xff\xff!");

  // The caller repeats echo (agreed with the BBS: no answer), offers SGA (taken),
  // asks for the door's terminal type (refused) and sends its size.
  const std::string nego =
      B("\xff\xfd\x01\xff\xfb\x03\xff\xfd\x18\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0");
  ASSERT_EQ(::write(sv[1], nego.data(), nego.size()), ssize_t(nego.size()));
  EXPECT_FALSE(link->serial_data_waiting());  // negotiation alone is no data
  const std::string keys = "2\r\n\xff\xff";
  ASSERT_EQ(::write(sv[1], keys.data(), keys.size()), ssize_t(keys.size()));
  ASSERT_TRUE(link_waits_for_data(*link));
  EXPECT_EQ(read_all_waiting(*link), "2\r\xff");
  link->serial_send("ok");
  link->flush();
  // Answers go out ahead of what the door sends after reading them.
  EXPECT_EQ(next_packet(), "\xff\xfd\x03\xff\xfc\x18ok");

  link->serial_close();
  // The handle belongs to the BBS: it stays open after close.
  EXPECT_NE(::fcntl(sv[0], F_GETFD), -1);
  EXPECT_EQ(::fcntl(sv[0], F_GETFL) & O_NONBLOCK, 0);  // flags put back
}

TEST_F(LinkSocket, StandardIoSpeaksTelnetOnlyWhenAsked) {
  LinkOptions o;
  o.stdin_fd = o.stdout_fd = sv[0];
  o.telnet = true;
  link->set_options(o);
  int16_t answer = 0;
  link->serial_open(1, answer, 0, 0, 0, 3, 1);
  EXPECT_EQ(answer, Link::kFossilAnswer);
  link->serial_send("name \xff");
  link->flush();
  EXPECT_EQ(next_packet(), kOffer + "name \xff\xff");
  const std::string in = B("\xff\xfd\x06k\r\0");  // DO TIMING-MARK, a key, Enter
  ASSERT_EQ(::write(sv[1], in.data(), in.size()), ssize_t(in.size()));
  ASSERT_TRUE(link_waits_for_data(*link));
  // CR NUL is telnet's bare Enter, so the NUL does not reach the door.
  EXPECT_EQ(read_all_waiting(*link), "k\r");
  link->flush();
  // The timing mark is the one option here that is accepted with WILL on request.
  EXPECT_EQ(next_packet(), "\xff\xfb\x06");
  link->serial_close();

  // Opened again without the word: bytes pass untouched, nothing offered.
  o.telnet = false;
  link->set_options(o);
  link->serial_open(1, answer, 0, 0, 0, 3, 1);
  link->serial_send("\xff");
  link->flush();
  EXPECT_EQ(next_packet(), "\xff");
}

TEST_F(LinkSocket, Utf8CallerGetsGlyphsButControlsStay) {
  LinkOptions o;
  o.inherited_fd = sv[0];
  o.inherited_type = 2;
  o.utf8 = true;
  link->set_options(o);
  int16_t irq = 0;
  link->serial_open(1, irq, 0, 0, 0, 3, 0);
  link->serial_send("\x1b[1;33m\xC9\xCD\xBB\r\n\xFF\x07");
  link->flush();
  EXPECT_EQ(next_packet(), "\x1b[1;33m╔═╗\r\n\u00A0\x07");

  // What the caller types comes in as CP437, a character cut between two
  // packets included.
  const std::string typed = "caf\xc3\xa9 \xe2\x96";
  ASSERT_EQ(::write(sv[1], typed.data(), typed.size()), ssize_t(typed.size()));
  ASSERT_TRUE(link_waits_for_data(*link));
  EXPECT_EQ(read_all_waiting(*link), "caf\x82 ");
  ASSERT_EQ(::write(sv[1], "\x91!", 2), 2);
  ASSERT_TRUE(link_waits_for_data(*link));
  EXPECT_EQ(read_all_waiting(*link), "\xb0!");  // U+2591 light shade

  // Switched off, both directions pass bytes as they are.
  link->set_utf8(false);
  link->serial_send("\xC9");
  link->flush();
  EXPECT_EQ(next_packet(), "\xC9");
  ASSERT_EQ(::write(sv[1], "\xc3\xa9", 2), 2);
  ASSERT_TRUE(link_waits_for_data(*link));
  EXPECT_EQ(read_all_waiting(*link), "\xc3\xa9");
}

TEST(LinkOpen, FossilWithoutStandardIoAnswersNothing) {
  auto link = make_system_link();
  LinkOptions o;
  o.stdin_fd = 1000;  // not open
  o.stdout_fd = 1;
  link->set_options(o);
  // A value that is neither 0 nor the FOSSIL answer shows that the open really writes its result.
  int16_t answer = 123;
  link->serial_open(1, answer, 0, 0, 0, 3, 1);
  EXPECT_EQ(answer, 0);
  // A link that never opened has not lost a carrier; the missing answer alone tells the door.
  EXPECT_FALSE(link->serial_carrier_lost());
  EXPECT_EQ(link->poll_fd(), -1);
  link->serial_send("x");  // not open: nothing happens
  link->flush();
}

TEST(LinkOpen, DevicesThatCannotBeOpenedAreDeviceErrors) {
  struct Case {
    int port;
    std::string path;
    // -1 means no handle was inherited, and the link goes by port or path.
    int inherited_fd;
  } cases[] = {
      {1, "/nonexistent/tty", -1},
      {7, "", -1},      // a base address no device stands for
      {1, "", 1000},    // a DOOR32.SYS handle that is not open
  };
  for (const auto& c : cases) {
    auto link = make_system_link();
    LinkOptions o;
    o.device_path = c.path;
    o.inherited_fd = c.inherited_fd;
    o.inherited_type = 2;
    link->set_options(o);
    int16_t irq = 0;
    try {
      link->serial_open(c.port, irq, 0, 0, 0, 3, 0);
      // Reached only if the open did not throw, which would otherwise pass unnoticed.
      ADD_FAILURE() << "opened " << c.port << " " << c.path;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), kDeviceIO);
    }
  }
}

TEST(LinkOpen, PortZeroIsNoPort) {
  auto link = make_system_link();
  int16_t irq = 0;
  // Port 0 opens without an error, unlike port 7 above, and from then on sending and asking do
  // nothing.
  link->serial_open(0, irq, 0, 0, 0, 3, 0);
  link->serial_send("ignored");
  link->flush();
  EXPECT_FALSE(link->serial_carrier_lost());
  EXPECT_FALSE(link->serial_data_waiting());
  EXPECT_EQ(link->poll_fd(), -1);
}

TEST(LinkDevice, PtyLineIsRawWithHardwareFlowAndKeepsDtrAtClose) {
  // O_NOCTTY keeps the terminal from becoming this process's controlling one, which would tie the
  // test run to its hang-up.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // ptsname returns a buffer that later calls reuse, so the name is copied at once.
  const std::string slave_path = ::ptsname(master);
  // Our own hold on the line, to look at it after the link closes.
  int watch = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(watch, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(watch, &before), 0);
  // Hang-up on close is switched on beforehand, so finding it off at the end proves that the link
  // cleared it.
  before.c_cflag |= HUPCL;
  ASSERT_EQ(::tcsetattr(watch, TCSANOW, &before), 0);

  auto link = make_system_link();
  LinkOptions o;
  o.device_path = slave_path;
  link->set_options(o);
  int16_t irq = 4;
  link->serial_open(1, irq, 0, 0, 0, 3, 0);
  termios now{};
  ASSERT_EQ(::tcgetattr(watch, &now), 0);
  // No line editing, no echo, and no keys that raise signals: the door needs each key at once and
  // as it is.
  EXPECT_FALSE(now.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(now.c_oflag & OPOST);
  EXPECT_TRUE(now.c_cflag & CRTSCTS);
  // With CLOCAL set the line would ignore the modem's carrier, and a caller hanging up would go
  // unnoticed.
  EXPECT_FALSE(now.c_cflag & CLOCAL);
  EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&before));  // speed left as found

  link->serial_send("\xC9\r\n");
  link->flush();
  EXPECT_EQ(peer_read(master, 3), "\xC9\r\n");
  // In an ordinary terminal mode the CR could become LF and the 3 an interrupt; here both must
  // arrive as bytes.
  ASSERT_EQ(::write(master, "\r\x03", 2), 2);
  ASSERT_TRUE(link_waits_for_data(*link));
  EXPECT_EQ(read_all_waiting(*link), "\r\x03");

  link->serial_close();
  ASSERT_EQ(::tcgetattr(watch, &now), 0);
  // Clearing HUPCL is the one lasting change: with it, the last close would drop DTR and hang up
  // on the caller.
  EXPECT_FALSE(now.c_cflag & HUPCL);
  EXPECT_TRUE(now.c_lflag & ICANON);  // the rest as it was
  ::close(watch);
  ::close(master);
}

TEST(LinkDevice, HangUpOfTheLineIsACarrierLoss) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  auto link = make_system_link();
  LinkOptions o;
  o.device_path = ::ptsname(master);
  link->set_options(o);
  int16_t irq = 0;
  link->serial_open(1, irq, 0, 0, 0, 3, 0);
  EXPECT_FALSE(link->serial_carrier_lost());
  ::close(master);
  // Closing the master hangs up the slave side, and the link must notice this without being sent
  // or asked for data first.
  EXPECT_TRUE(link->serial_carrier_lost());
  EXPECT_EQ(link->poll_fd(), -1);
  link->serial_send("x");
  link->flush();
  link->serial_close();
}

TEST(LinkSignals, HangUpSignalIsACarrierLoss) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  // Signal actions belong to the whole process, so the old ones are saved here and put back at the
  // end, or later tests would run with these handlers.
  struct sigaction old_hup {}, old_pipe {}, old_term {};
  sigaction(SIGHUP, nullptr, &old_hup);
  sigaction(SIGTERM, nullptr, &old_term);
  sigaction(SIGPIPE, nullptr, &old_pipe);
  install_signal_handlers();
  // Clears a hang-up noted earlier, which would make the link look lost from the start.
  reset_hangup_for_tests();

  auto link = make_system_link();
  LinkOptions o;
  o.stdin_fd = o.stdout_fd = sv[0];
  link->set_options(o);
  int16_t answer = 0;
  link->serial_open(1, answer, 0, 0, 0, 3, 1);
  EXPECT_FALSE(link->serial_carrier_lost());
  ::raise(SIGHUP);
  // raise() returns only after the handler has run, so there is no need to wait.
  EXPECT_TRUE(hangup_received());
  EXPECT_TRUE(link->serial_carrier_lost());
  reset_hangup_for_tests();
  // The flag is clear again, so the link must have kept the loss itself.
  EXPECT_TRUE(link->serial_carrier_lost());  // once lost it stays lost

  // SIGPIPE is ignored: a write to a closed pipe fails instead of killing.
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ::close(p[0]);
  EXPECT_EQ(::write(p[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(p[1]);

  // The link is destroyed while its socket is still open and before the old signal actions return.
  link.reset();
  ::close(sv[0]);
  ::close(sv[1]);
  sigaction(SIGHUP, &old_hup, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
}

TEST(LinkSlowPeer, EverythingArrivesInOrder) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  int small = 4096;
  ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  auto link = make_system_link();
  LinkOptions o;
  o.inherited_fd = sv[0];
  o.inherited_type = 2;
  link->set_options(o);
  int16_t irq = 0;
  link->serial_open(1, irq, 0, 0, 0, 3, 0);

  std::string sent, expect;  // a handed-down socket: no offer first
  for (int i = 0; i < 300000; ++i) {
    char c = static_cast<char>((i * 7) % 256);
    sent += c;
    expect += c;
    if (static_cast<uint8_t>(c) == 255) expect += c;
  }
  std::string got;
  std::thread reader([&] {
    char buf[1024];
    while (got.size() < expect.size()) {
      pollfd p{sv[1], POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      ssize_t n = ::read(sv[1], buf, sizeof buf);
      if (n <= 0) return;
      got.append(buf, static_cast<size_t>(n));
    }
  });
  for (size_t i = 0; i < sent.size(); i += 1000) link->serial_send(sent.substr(i, 1000));
  link->flush();
  reader.join();
  EXPECT_FALSE(link->serial_carrier_lost());
  EXPECT_TRUE(got == expect) << got.size() << " of " << expect.size();
  link->serial_close();
  ::close(sv[0]);
  ::close(sv[1]);
}

}  // namespace
}  // namespace rb
