#include "host/node_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "host/accounts.h"

namespace rb::host {

namespace {

// The umask decides who else may use the nodes: with one system account per
// caller they share the folder through a group, and each must take any node.
// A folder made here gets the door folder's group, and its set-group-ID bit
// when the door folder has it, so what is made inside stays the group's even
// when the caller's own group is another (a nodes/ made before the sysop set
// the bit would otherwise hand each caller's group to its node).
void make_dir(const std::string& path, const struct stat& door, bool exists = false) {
  const bool made = !exists && ::mkdir(path.c_str(), 0775) == 0;
  if (!exists && !made && errno != EEXIST) throw std::runtime_error(path + ": " + std::strerror(errno));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
  if (made && st.st_gid != door.st_gid && ::chown(path.c_str(), static_cast<uid_t>(-1), door.st_gid) == 0)
    st.st_mode &= ~static_cast<mode_t>(S_ISGID);  // a change of group drops the bit
  if ((door.st_mode & S_ISGID) && !(st.st_mode & S_ISGID)) ::chmod(path.c_str(), (st.st_mode & 07777) | S_ISGID);
}

[[noreturn]] void fail(const std::string& path, int error) {
  const std::string what = path + ": " + std::strerror(error);
  if (no_room(error)) throw NoRoom(what);
  throw std::runtime_error(what);
}

// A lock file of the node folders, kept high, clear of the descriptors
// the door is given, and left open across exec: the door holds what the
// call took for as long as it runs.
int kept_high(int fd, const std::string& path) {
  if (fd < 0) fail(path, errno);
  if (fd < 10) {
    const int high = ::fcntl(fd, F_DUPFD, 10);
    const int e = errno;
    ::close(fd);
    if (high < 0) fail(path, e);
    fd = high;
  }
  return fd;
}

int open_lock_file(const std::string& path) { return kept_high(::open(path.c_str(), O_RDWR | O_CREAT, 0664), path); }

// Takes bytes [at, at + 1) of `fd`; false while another holds them. `fd`
// is closed unless the byte is taken (also when this throws).
bool lock_byte_or_close(int fd, off_t at, const std::string& path) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = at;
  l.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return true;
  const int e = errno;
  ::close(fd);
  if (e == ENOLCK) throw NoRoom(path + ": lock: " + std::strerror(e));
  if (e != EAGAIN && e != EACCES) throw std::runtime_error(path + ": lock: " + std::strerror(e));
  return false;
}

}  // namespace

bool no_room(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == EAGAIN || error == ENOBUFS;
}

std::string node_folder(int node) { return "nodes/" + std::to_string(node); }

NodeLock NodeLock::take_lowest(const std::string& door_dir, int nodes) {
  struct stat door {};
  if (::stat(door_dir.c_str(), &door) != 0) throw std::runtime_error(door_dir + ": " + std::strerror(errno));
  make_dir(door_dir + "/nodes", door);
  for (int n = 1; n <= nodes; ++n) {
    const std::string dir = door_dir + "/" + node_folder(n);
    const std::string path = dir + "/NODE.LCK";
    // A node used before is opened as it is: a mkdir of it would take the
    // nodes folder's lock for every node looked past, and with thousands
    // taken, every call arriving would queue on that one lock.
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd >= 0) {
      make_dir(dir, door, /*exists=*/true);  // the group's bit, if the sysop set it since
      fd = kept_high(fd, path);
    } else {
      make_dir(dir, door);
      fd = open_lock_file(path);
    }
    if (lock_byte_or_close(fd, 0, path)) {
      NodeLock lock;
      lock.fd_ = fd;
      lock.node_ = n;
      return lock;
    }
  }
  return {};
}

NameHold NameHold::take(const std::string& door_dir, const std::string& name) {
  struct stat door {};
  if (::stat(door_dir.c_str(), &door) != 0) throw std::runtime_error(door_dir + ": " + std::strerror(errno));
  make_dir(door_dir + "/nodes", door);
  const std::string path = door_dir + "/nodes/CALLS.LCK";
  // FNV-1a of the name's key; places stay below 2^31, within what every
  // lock protocol carries. Two names that meet at one place turn each
  // other away while both are in play: rare, and never a record shared.
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : name_key(name)) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  const int fd = open_lock_file(path);
  NameHold hold;
  if (lock_byte_or_close(fd, static_cast<off_t>(h % 0x7FFFFFFFULL), path)) hold.fd_ = fd;
  return hold;
}

NameHold::~NameHold() {
  if (fd_ >= 0) ::close(fd_);
}

NameHold& NameHold::operator=(NameHold&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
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
