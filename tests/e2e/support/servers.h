#pragma once
// What the host's tests and its benchmark both need to run real servers on
// loopback: a free port, a connection to it, a child started in its own
// process group (so it is stopped with everything it starts) and stopped
// again, and a whole file read back. Header-only, so the benchmark needs
// none of the test harness.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// A loopback port nothing uses now, picked at random below the range the
// kernel hands out to outgoing connections: a port the kernel picked could be
// taken, between the pick and a server's bind, by any of the thousands of
// connections other tests make meanwhile (one such held a league test's binkd
// off its port). The ports glusterd keeps for itself are left out.
inline int free_loopback_port() {
  int first_ephemeral = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> first_ephemeral;
  const int low = 20000, high = std::max(low + 1000, first_ephemeral);
  thread_local std::mt19937 pick(std::random_device{}());
  for (;;) {
    const int port = std::uniform_int_distribution<int>(low, high - 1)(pick);
    if (port == 24007 || port == 24008) continue;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    if (free) return port;
  }
}

// A non-blocking connection to 127.0.0.1:port, or -1 with errno set.
inline int dial_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

// A non-blocking connection to `to` (an IPv4 or IPv6 address) on `port`,
// from the local address `from` when one is given (any 127.x.y.z is this
// machine's), or -1 with errno set.
inline int dial_from(const std::string& from, const std::string& to, int port) {
  sockaddr_storage there{}, here{};
  socklen_t len = 0;
  auto fill = [](const std::string& text, int p, sockaddr_storage& a) -> socklen_t {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(static_cast<uint16_t>(p));
      return sizeof *v4;
    }
    if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(static_cast<uint16_t>(p));
      return sizeof *v6;
    }
    return 0;
  };
  if ((len = fill(to, port, there)) == 0) return errno = EINVAL, -1;
  const int fd = ::socket(there.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!from.empty()) {
    const socklen_t hl = fill(from, 0, here);
    if (hl == 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&here), hl) != 0) {
      const int e = hl == 0 ? EINVAL : errno;
      ::close(fd);
      return errno = e, -1;
    }
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&there), len) != 0) {
    const int e = errno;
    ::close(fd);
    return errno = e, -1;
  }
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

inline std::string read_whole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Runs argv[0] (a full path) in a process group of its own, with nothing on
// its standard input and output and its standard error written to
// `log_path` (added to, or from empty).
inline pid_t spawn_in_group(std::vector<std::string> args, const std::string& log_path, bool append) {
  const int log_fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(log_fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(log_fd);
  return pid;
}

// Stops a group started by spawn_in_group(): SIGTERM, then SIGKILL for what
// is left after `grace`.
inline void stop_group(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(5)) {
  ::kill(-pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline && ::kill(-pid, 0) == 0) {
    ::waitpid(pid, nullptr, WNOHANG);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace e2e
