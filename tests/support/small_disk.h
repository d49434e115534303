#pragma once
// A disk that fills up: a small tmpfs mounted on a fresh directory (root
// only, as on CI), and a filler file that takes every free block, so the next
// write that needs a new block fails with "No space left on device".
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace rb::test {

class SmallDisk {
 public:
  // On a fresh directory of its own, or over `at` (an existing directory,
  // whose files are hidden while the disk is mounted there).
  explicit SmallDisk(const std::string& size = "256k", const std::string& at = {}) {
    path_ = at;
    if (path_.empty()) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "rbdisk-XXXXXX").string();
      if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
      path_ = tmpl;
      own_ = true;
    }
    const std::string options = "size=" + size;
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    if (own_) std::filesystem::remove_all(path_, ec);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }

  // Takes every free block; the files already there keep theirs.
  void fill() const {
    const std::string name = path_ + "/FILLER";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the filler");
    const std::string block(4096, 'F');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // The last partial block, byte by byte.
    while (::write(fd, "F", 1) > 0) {
    }
    ::close(fd);
  }
  // Gives `bytes` back (rounded to whole blocks by the file system).
  void free_bytes(off_t bytes) const {
    const std::string name = path_ + "/FILLER";
    const off_t size = static_cast<off_t>(std::filesystem::file_size(name));
    if (::truncate(name.c_str(), size > bytes ? size - bytes : 0) != 0) throw std::runtime_error("truncate");
  }

 private:
  std::string path_;
  bool own_ = false;
  bool mounted_ = false;
};

// Skips where a tmpfs cannot be mounted (not root); under CI, which runs as
// root, that is a failure instead.
#define RB_NEED_SMALL_DISK(disk)                                              \
  do {                                                                        \
    if (!(disk).mounted()) {                                                  \
      if (std::getenv("CI")) FAIL() << "a tmpfs could not be mounted (root?)"; \
      GTEST_SKIP() << "a small tmpfs needs root";                             \
    }                                                                         \
  } while (0)

}  // namespace rb::test
