/*
 * Guards small files with byte locks and reads or replaces them whole. A ByteLock opens the lock
 * file, takes a byte and gives it up when its descriptor closes. The locks belong to the open file
 * (F_OFD_*), not the process, so two ByteLocks on one byte shut each other out even within one
 * process.
 */
#include "host/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/files.h"

namespace rb::host {

namespace {

bool lock_byte(int fd, off_t byte, bool wait) {
  // Zeroed, as the OFD commands require l_pid to be 0.
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = byte;
  l.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

void ByteLock::open_file(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
}

void ByteLock::fail(const std::string& path) {
  // close() may change errno. The destructor does not run for a constructor that throws, so the
  // descriptor is closed here.
  const int e = errno;
  ::close(fd_);
  throw std::runtime_error(path + ": lock: " + std::strerror(e));
}

ByteLock::ByteLock(const std::string& path, off_t byte) {
  open_file(path);
  if (!lock_byte(fd_, byte, true)) fail(path);
}

ByteLock::ByteLock(const std::string& path, off_t first, off_t last, off_t pick) {
  open_file(path);
  // With 1 to 4 and pick 3, all four bytes are tried without waiting, then 3 is waited for, even
  // if another comes free first.
  for (off_t b = first; b <= last; ++b)
    if (lock_byte(fd_, b, false)) return;
  if (!lock_byte(fd_, pick, true)) fail(path);
}

ByteLock::~ByteLock() { ::close(fd_); }

void replace_file(const std::string& path, const std::string& text) {
  try {
    write_private_file(path, text);
  } catch (const RuntimeError& e) {
    // A file failure names the file already.
    throw std::runtime_error(e.file().empty() ? path + ": " + e.what() : e.detail());
  }
}

std::string read_host_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file and an empty one look the same to the caller.
    if (errno == ENOENT) return {};
    throw std::runtime_error(path + ": " + std::strerror(errno));
  }
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      throw std::runtime_error(path + ": " + std::strerror(e));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace rb::host
