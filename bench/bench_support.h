#pragma once
// What the benchmarks share: a scratch directory as the current one, and a
// caller on the far end of a socket pair behind the real link.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/link.h"

namespace rb::bench {

namespace fs = std::filesystem;

// A fresh temporary directory as the current one, removed afterwards; with
// `library` the installation's screen library is copied in.
struct Scratch {
  explicit Scratch(bool library = false) {
    old = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "rbbench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path = tmpl;
    if (library) fs::copy_file(fs::path(RB_ASSET_DIR) / "RATLBONE.SLB", path / "RATLBONE.SLB");
    fs::current_path(path);
  }
  ~Scratch() {
    std::error_code ec;
    fs::current_path(old, ec);
    fs::remove_all(path, ec);
  }
  fs::path old, path;
};

// The real link on one end of a socket pair, spoken to as a telnet socket
// handed over by the BBS; the caller reads the other end. With SOCK_SEQPACKET
// every write() the door makes arrives as one record the caller can count.
struct Caller {
  explicit Caller(int type = SOCK_SEQPACKET) {
    if (socketpair(AF_UNIX, type, 0, fds) != 0) throw std::runtime_error("socketpair");
    link = make_system_link();
    LinkOptions o;
    o.inherited_fd = fds[0];
    o.inherited_type = 2;
    link->set_options(o);
    int16_t answer = 0;
    link->serial_open(0, answer, 8, 0, 38400, 0, 0);
  }
  ~Caller() {
    link->serial_close();
    close(fds[1]);
  }
  // Reads what has arrived; returns how many reads found something.
  int drain(std::string* into = nullptr, size_t* bytes = nullptr) {
    int records = 0;
    char buf[65536];
    for (;;) {
      ssize_t n = recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      ++records;
      if (into) into->append(buf, static_cast<size_t>(n));
      if (bytes) *bytes += static_cast<size_t>(n);
    }
    return records;
  }

  int fds[2] = {-1, -1};
  std::unique_ptr<Link> link;
};

}  // namespace rb::bench
