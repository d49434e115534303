#pragma once
// A connected pair of loopback TCP sockets, as a Windows BBS hands a door
// its caller: `door` is the BBS's accepted end, `caller` the other.
#include <winsock2.h>

namespace rb::test {

struct LoopbackPair {
  SOCKET door = INVALID_SOCKET, caller = INVALID_SOCKET;
  LoopbackPair() {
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
  ~LoopbackPair() {
    if (door != INVALID_SOCKET) closesocket(door);
    if (caller != INVALID_SOCKET) closesocket(caller);
    WSACleanup();
  }
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;
};

}  // namespace rb::test
