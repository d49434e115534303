// The Windows link on a socket handed over as DOOR32.SYS hands it, run under
// wine: telnet spoken on it, the caller's keys read, the hang-up noticed, the
// socket left open for the BBS; a local session and a serial line.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/errors.h"
#include "platform/link.h"
#include "platform/wait.h"

namespace rb {
namespace {

struct Loopback {
  SOCKET door = INVALID_SOCKET, caller = INVALID_SOCKET;
  Loopback() {
    WSADATA w;
    WSAStartup(MAKEWORD(2, 2), &w);
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof at;
    bind(l, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(l, 1);
    getsockname(l, reinterpret_cast<sockaddr*>(&at), &len);
    caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(caller, reinterpret_cast<sockaddr*>(&at), sizeof at);
    door = accept(l, nullptr, nullptr);
    closesocket(l);
  }
  ~Loopback() {
    if (door != INVALID_SOCKET) closesocket(door);
    if (caller != INVALID_SOCKET) closesocket(caller);
    WSACleanup();
  }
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

int code_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.code();
  }
  return 0;
}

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
  const std::string offer = "\xff\xfb\x01\xff\xfb\x03";  // WILL ECHO, WILL SUPPRESS-GO-AHEAD
  EXPECT_EQ(net.received(offer.size() + 3), offer + "\xdb\xff\xff") << "a 255 byte goes out doubled";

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
