#include "host/node_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace rb::host {

namespace {

// The umask decides who else may use the nodes: with one system account per
// caller they share the folder through a group, and each must take any node.
void make_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0775) != 0 && errno != EEXIST)
    throw std::runtime_error(path + ": " + std::strerror(errno));
}

}  // namespace

std::string node_folder(int node) { return "nodes/" + std::to_string(node); }

NodeLock NodeLock::take_lowest(const std::string& door_dir, int nodes) {
  make_dir(door_dir + "/nodes");
  for (int n = 1; n <= nodes; ++n) {
    const std::string dir = door_dir + "/" + node_folder(n);
    make_dir(dir);
    const std::string path = dir + "/NODE.LCK";
    // Not close-on-exec: the door holds the node too, for as long as it runs.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0664);
    if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    if (fd < 10) {  // kept clear of the descriptors the door is given
      const int high = ::fcntl(fd, F_DUPFD, 10);
      ::close(fd);
      if (high < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
      fd = high;
    }
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &l) == 0) {
      NodeLock lock;
      lock.fd_ = fd;
      lock.node_ = n;
      return lock;
    }
    const int e = errno;
    ::close(fd);
    if (e != EAGAIN && e != EACCES) throw std::runtime_error(path + ": lock: " + std::strerror(e));
  }
  return {};
}

NodeLock::~NodeLock() {
  if (fd_ >= 0) ::close(fd_);
}

NodeLock& NodeLock::operator=(NodeLock&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    node_ = o.node_;
    o.fd_ = -1;
    o.node_ = 0;
  }
  return *this;
}

}  // namespace rb::host
