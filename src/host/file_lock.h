#pragma once
// The host's small files in the door folder: changed under an exclusive
// lock on one byte of a lock file, and replaced whole through a temporary
// name, so a kill at any moment leaves the old file or the new one.
#include <sys/types.h>

#include <string>

namespace rb::host {

// Holds an exclusive lock on one byte of `path` while it lives.
class ByteLock {
 public:
  // Byte `byte`, waiting for it.
  ByteLock(const std::string& path, off_t byte);
  // Any free byte of first..last; when all are taken, waits for one of
  // them (`pick`, which spreads the waiters).
  ByteLock(const std::string& path, off_t first, off_t last, off_t pick);
  ~ByteLock();
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;

 private:
  void open_file(const std::string& path);
  [[noreturn]] void fail(const std::string& path);
  int fd_ = -1;
};

// Writes `text` to a temporary file beside `path` (mode 600), flushes it to
// the disk, renames it over `path` and flushes the folder; temporary files a
// killed writer left beside it (password hashes among them) go first.
void replace_file(const std::string& path, const std::string& text);

// The whole of a file, or "" when there is none; other errors throw.
std::string read_host_file(const std::string& path);

}  // namespace rb::host
