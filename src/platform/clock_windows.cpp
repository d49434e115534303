// The system clock on Windows: local time from GetLocalTime, the performance
// counter for measuring waits (it does not step), and waits on handles: the
// console's input handle as it is, a socket through an event that its
// arrivals and its closing set (which leaves the socket non-blocking).
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "platform/clock_text.h"

namespace rb {

using clock_text::date_of;
using clock_text::two;

namespace {

double monotonic_seconds() {
  LARGE_INTEGER f{}, n{};
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&n);
  return static_cast<double>(n.QuadPart) / static_cast<double>(f.QuadPart);
}

bool is_socket(int fd) {
  int type = 0;
  int len = sizeof type;
  return getsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0;
}

// What a socket has now: readable, or closed by the other end.
short socket_events(int fd) {
  WSAPOLLFD p{static_cast<SOCKET>(fd), POLLRDNORM, 0};
  if (WSAPoll(&p, 1, 0) <= 0) return 0;
  short out = 0;
  if (p.revents & (POLLRDNORM | POLLRDBAND)) out |= POLLIN;
  if (p.revents & POLLHUP) out |= POLLHUP;
  if (p.revents & (POLLERR | POLLNVAL)) out |= POLLERR;
  return out;
}

}  // namespace

SystemClock::SystemClock() : steady_origin_(time_of_day()), mono_origin_(monotonic_seconds()) {}

double SystemClock::steady() { return steady_origin_ + (monotonic_seconds() - mono_origin_); }

double SystemClock::time_of_day() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
}

std::string SystemClock::date_text() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return date_of(t.wYear, t.wMonth, t.wDay);
}

std::string SystemClock::time_text() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return two(t.wHour) + ":" + two(t.wMinute) + ":" + two(std::min<int>(t.wSecond, 59));
}

uint64_t SystemClock::seed_nanos() {
  // The system time is counted in 100 ns steps; the performance counter
  // tells apart two calls within one step.
  FILETIME ft{};
  GetSystemTimePreciseAsFileTime(&ft);
  LARGE_INTEGER n{};
  QueryPerformanceCounter(&n);
  const uint64_t hundreds = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return hundreds * 100 + static_cast<uint64_t>(n.QuadPart % 100);
}

bool SystemClock::wait(std::span<pollfd> fds, double seconds) {
  std::vector<HANDLE> handles;
  std::vector<size_t> which;
  std::vector<WSAEVENT> events;
  bool ready = false;
  for (size_t i = 0; i < fds.size(); ++i) {
    pollfd& p = fds[i];
    p.revents = 0;
    if (p.fd < 0) continue;
    if (is_socket(p.fd)) {
      p.revents = socket_events(p.fd);
      if (p.revents) {
        ready = true;
        continue;
      }
      WSAEVENT e = WSACreateEvent();
      WSAEventSelect(static_cast<SOCKET>(p.fd), e, FD_READ | FD_CLOSE);
      events.push_back(e);
      handles.push_back(e);
    } else {
      handles.push_back(reinterpret_cast<HANDLE>(static_cast<intptr_t>(p.fd)));
    }
    which.push_back(i);
  }
  if (!ready && handles.size() <= MAXIMUM_WAIT_OBJECTS) {
    const double start = monotonic_seconds();
    for (;;) {
      const double left = seconds - (monotonic_seconds() - start);
      const DWORD ms = !(left > 0) ? 0 : static_cast<DWORD>(std::min(std::ceil(left * 1000.0), 2.0e9));
      DWORD r = handles.empty() ? (Sleep(ms), WAIT_TIMEOUT)
                                : WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, ms);
      if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + handles.size()) {
        ready = true;
        break;
      }
      // A wait longer than one call can count goes on in another.
      if (r == WAIT_TIMEOUT && left * 1000.0 > 2.0e9) continue;
      break;
    }
  }
  // Sockets lose their event again; they stay non-blocking, which the link
  // asks for anyway.
  size_t e = 0;
  for (size_t k = 0; k < which.size(); ++k) {
    pollfd& p = fds[which[k]];
    if (is_socket(p.fd)) {
      WSAEventSelect(static_cast<SOCKET>(p.fd), nullptr, 0);
      WSACloseEvent(events[e++]);
      p.revents = socket_events(p.fd);
    } else if (WaitForSingleObject(reinterpret_cast<HANDLE>(static_cast<intptr_t>(p.fd)), 0) == WAIT_OBJECT_0) {
      p.revents = POLLIN;
    }
  }
  return ready;
}

}  // namespace rb
