#pragma once
// What a wait watches: poll()'s descriptor, event and result triple. On
// Windows the number is a HANDLE (the console's input) or a SOCKET (the
// caller's link), and the event bits are Winsock's, so either header may
// come first.
#ifdef _WIN32
#include <cstdint>

#ifndef POLLIN
#define POLLERR 0x0001
#define POLLHUP 0x0002
#define POLLNVAL 0x0004
#define POLLOUT 0x0010
#define POLLIN 0x0300
#endif

namespace rb {
struct pollfd {
  int fd;
  short events;
  short revents;
};
}  // namespace rb
#else
#include <poll.h>
#endif
