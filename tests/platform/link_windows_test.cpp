// The Windows link on a socket handed over as DOOR32.SYS hands it, run under
// wine: telnet spoken on it, the caller's keys read, the hang-up noticed, the
// socket left open for the BBS; a local session and a serial line.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/link.h"
#include "platform/error_code.h"
#include "platform/loopback_windows.h"
#include "platform/wait.h"

namespace rb {
namespace {

struct Loopback : test::LoopbackPair {
  // What the caller has been sent, waiting up to a second for `n` bytes.
  std::string received(size_t n) const {
    std::string out;
    while (out.size() < n) {
      WSAPOLLFD p{caller, POLLRDNORM, 0};
      if (WSAPoll(&p, 1, 1000) <= 0) break;
      char buf[256];
      const int got = recv(caller, buf, sizeof buf, 0);
      if (got <= 0) break;
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }
};

using test::code_of;

TEST(WindowsLink, AnInheritedSocketSpeaksTelnetAndSeesTheHangUp) {
  Loopback net;
  ASSERT_NE(net.door, INVALID_SOCKET);
  auto link = make_system_link();
  LinkOptions o;
  o.inherited_fd = static_cast<int>(net.door);
  o.inherited_type = 2;
  link->set_options(o);
  int16_t answer = 0;
  link->serial_open(1, answer, 8, 0, 38400, 0, 0);
  link->serial_send(std::string("\xdb\xff", 2));
  link->flush();
  // No offer of the door's own: the BBS has negotiated with the caller.
  EXPECT_EQ(net.received(3), "\xdb\xff\xff") << "a 255 byte goes out doubled";

  // A telnet answer is taken out; the keys come through.
  const std::string typed = "\xff\xfd\x01" "B1\r";
  ASSERT_EQ(send(net.caller, typed.data(), static_cast<int>(typed.size()), 0), static_cast<int>(typed.size()));
  pollfd wait{link->poll_fd(), POLLIN, 0};
  ASSERT_GE(wait.fd, 0);
  std::string keys;
  for (int i = 0; i < 50 && keys.size() < 3; ++i) {
    WSAPOLLFD p{net.door, POLLRDNORM, 0};
    WSAPoll(&p, 1, 20);
    while (link->serial_data_waiting()) keys += static_cast<char>(link->serial_read());
  }
  EXPECT_EQ(keys, "B1\r");
  EXPECT_FALSE(link->serial_carrier_lost());

  closesocket(net.caller);
  net.caller = INVALID_SOCKET;
  bool lost = false;
  for (int i = 0; i < 50 && !lost; ++i) {
    Sleep(20);
    lost = link->serial_carrier_lost();
  }
  EXPECT_TRUE(lost);
  EXPECT_EQ(link->poll_fd(), -1);
  link->serial_close();
  int type = 0, len = sizeof type;
  EXPECT_EQ(getsockopt(net.door, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len), 0)
      << "the socket is the BBS's to close";
}

// A duplex pipe stands in for a handle that is no socket in the door: an
// inherited socket as wine passes it, or a serial port.
struct StreamPair {
  HANDLE door = INVALID_HANDLE_VALUE, caller = INVALID_HANDLE_VALUE;
  StreamPair() {
    const std::string name = "\\\\.\\pipe\\rb-link-" + std::to_string(GetCurrentProcessId());
    door = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                            4096, 4096, 0, nullptr);
    caller = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ConnectNamedPipe(door, nullptr);
  }
  ~StreamPair() {
    if (door != INVALID_HANDLE_VALUE) CloseHandle(door);
    if (caller != INVALID_HANDLE_VALUE) CloseHandle(caller);
  }
  std::string received(size_t n) const {
    std::string out;
    while (out.size() < n) {
      char buf[256];
      DWORD got = 0;
      if (!ReadFile(caller, buf, static_cast<DWORD>(std::min<size_t>(sizeof buf, n - out.size())), &got, nullptr) ||
          got == 0)
        break;
      out.append(buf, got);
    }
    return out;
  }
};

struct StreamCase {
  int comm_type;
  std::string sent;  // what the caller receives for "\xdb\xff"
  std::string typed;
};

TEST(WindowsLink, AHandleThatIsNoSocketIsAStreamTheWaitsBlockOn) {
  const StreamCase cases[] = {
      {2, std::string("\xdb\xff\xff", 3), "\xff\xfd\x01" "B1\r"},  // telnet spoken, nothing offered
      {1, std::string("\xdb\xff", 2), "B1\r"},                                              // bytes as they are
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.comm_type);
    StreamPair line;
    ASSERT_NE(line.door, INVALID_HANDLE_VALUE);
    ASSERT_NE(line.caller, INVALID_HANDLE_VALUE);
    auto link = make_system_link();
    LinkOptions o;
    o.inherited_fd = static_cast<int>(reinterpret_cast<intptr_t>(line.door));
    o.inherited_type = k.comm_type;
    link->set_options(o);
    int16_t answer = 0;
    link->serial_open(1, answer, 8, 0, 38400, 0, 0);
    link->serial_send(std::string("\xdb\xff", 2));
    link->flush();
    EXPECT_EQ(line.received(k.sent.size()), k.sent);

    // Nothing typed: the wait runs its time out; then the keys wake it.
    SystemClock clock;
    pollfd idle{link->poll_fd(), POLLIN, 0};
    ASSERT_GE(idle.fd, 0);
    EXPECT_FALSE(clock.wait(std::span<pollfd>(&idle, 1), 0.05));
    EXPECT_FALSE(link->serial_data_waiting());
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(line.caller, k.typed.data(), static_cast<DWORD>(k.typed.size()), &put, nullptr));
    std::string keys;
    for (int i = 0; i < 50 && keys.size() < 3; ++i) {
      pollfd p{link->poll_fd(), POLLIN, 0};
      clock.wait(std::span<pollfd>(&p, 1), 0.2);
      while (link->serial_data_waiting()) keys += static_cast<char>(link->serial_read());
    }
    EXPECT_EQ(keys, "B1\r");
    EXPECT_FALSE(link->serial_carrier_lost());

    // The caller's end closed: the stream ends and the carrier is lost.
    CloseHandle(line.caller);
    line.caller = INVALID_HANDLE_VALUE;
    bool lost = false;
    for (int i = 0; i < 50 && !lost; ++i) {
      pollfd p{link->poll_fd(), POLLIN, 0};
      if (p.fd >= 0) clock.wait(std::span<pollfd>(&p, 1), 0.2);
      lost = link->serial_carrier_lost();
    }
    EXPECT_TRUE(lost);
    EXPECT_EQ(link->poll_fd(), -1);
    link->serial_close();
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(line.door, &flags)) << "the handle is the BBS's to close";
  }
}

TEST(WindowsLink, LocalSessionsSendNothingAndOtherLinksSayWhatIsMissing) {
  auto link = make_system_link();
  int16_t answer = 0;
  link->set_options(LinkOptions{});
  link->serial_open(0, answer, 8, 0, 0, 0, 0);
  link->serial_send("title");
  link->flush();
  EXPECT_FALSE(link->serial_carrier_lost());
  EXPECT_EQ(link->poll_fd(), -1);
  link->serial_close();

  answer = 7;
  link->serial_open(0, answer, 8, 0, 0, 0, 1);
  EXPECT_EQ(answer, 0) << "no FOSSIL driver on Windows";

  EXPECT_EQ(code_of([&] { link->serial_open(1, answer, 8, 0, 38400, 0, 0); }), kDeviceIO) << "COM1";
  LinkOptions not_a_socket;
  not_a_socket.inherited_fd = 12345;
  not_a_socket.inherited_type = 2;
  link->set_options(not_a_socket);
  EXPECT_EQ(code_of([&] { link->serial_open(1, answer, 8, 0, 38400, 0, 0); }), kDeviceIO);
  EXPECT_EQ(serial_device_path(2, ""), "COM2");
  EXPECT_EQ(serial_device_path(0x3E8, ""), "COM3");
}

}  // namespace
}  // namespace rb
