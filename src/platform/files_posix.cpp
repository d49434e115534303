// The POSIX forms of the files: open-file-description locks, rename(2).
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/errors.h"

namespace rb {

namespace {

// On a folder shared by several machines (NFS, a cluster file system) a
// name may still point at a file another machine has just removed or
// replaced: looking it up fails with a stale handle, and looking again finds
// what is there now. A name that stays stale is one whose file is gone.
constexpr int kStaleRetries = 20;

// stat(2), or lstat(2) when `follow` is false, looked up again while stale.
int stat_retrying(const std::string& path, struct stat* st, bool follow = true) {
  for (int stale = 0;;) {
    const int r = follow ? ::stat(path.c_str(), st) : ::lstat(path.c_str(), st);
    if (r == 0 || errno != ESTALE) return r;
    if (++stale == kStaleRetries) {
      errno = ENOENT;
      return -1;
    }
  }
}

bool exists_as_written(const std::string& path) {
  struct stat st {};
  return stat_retrying(path, &st, false) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return stat_retrying(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x < 128) x = static_cast<unsigned char>(std::tolower(x));
    if (y < 128) y = static_cast<unsigned char>(std::tolower(y));
    if (x != y) return false;
  }
  return true;
}

// The entry of `dir` whose name matches `name` without regard to case; the
// first in byte order when several do, so every node picks the same one.
std::string match_in_directory(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (same_ignoring_case(n, name) && (best.empty() || n < best)) best = n;
  }
  ::closedir(d);
  return best;
}

std::string parent_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Turns an errno of an open, create or delete into the door's code.
[[noreturn]] void raise_for(int err, const std::string& path, bool creating) {
  switch (err) {
    case ENOENT:
      if (creating || !is_directory(parent_of(path))) throw RuntimeError(kPathNotFound, path);
      throw RuntimeError(kFileNotFound, path);
    case ENOTDIR:
      throw RuntimeError(kPathNotFound, path);
    case EINVAL:
    case ENAMETOOLONG:
      throw RuntimeError(kBadFileName, path);
    case EROFS:
      // Not a conflict that passes: named, and never waited for.
      throw RuntimeError::on_file(kDeviceIO, path, std::string("could not be opened: ") + std::strerror(err));
    case EACCES:
    case EPERM:
      // The door's own account may not: the sysop is told which file.
      throw RuntimeError::on_file(kPermissionDenied, path, std::string("could not be opened: ") + std::strerror(err));
    case EAGAIN:
    case ETXTBSY:
    case EEXIST:
    case ENOLCK:
      throw RuntimeError(kPermissionDenied, path);
    default:
      throw RuntimeError::on_file(kDeviceIO, path, std::string("could not be opened: ") + std::strerror(err));
  }
}

[[noreturn]] void raise_io(int err) { throw RuntimeError(kDeviceIO, std::strerror(err)); }

void check_name(std::string_view dos_name) {
  if (dos_name.empty() || dos_name.find('\0') != std::string_view::npos)
    throw RuntimeError(kBadFileName, std::string(dos_name));
}

// OFD lock on `len` bytes from `start` (0: to the end, however far);
// false when another open holds a conflicting one.
bool take_lock(int fd, short type, off_t start = 0, off_t len = 0) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    raise_io(errno);
  }
}

// The end of a bounded lock wait: the alarm only interrupts the wait.
void on_lock_alarm(int) {}

// An open looks a stale name up again too.
int open_retrying(const std::string& path, int flags, mode_t mode = 0666) {
  for (int stale = 0;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno != ESTALE) return fd;
    if (++stale == kStaleRetries) {
      errno = ENOENT;
      return -1;
    }
  }
}

// The file a replacement of `path` is to land in. A symbolic link (or a
// chain of them) is followed to the file it names, so a configuration or
// bulletin linked into every node stays one shared file; a link to nowhere
// yet gives the name the file is to take.
std::string replace_target(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
    if (n < 0) raise_for(errno, target, true);
    if (static_cast<size_t>(n) >= to.size()) continue;  // changed under us: read it again
    to.resize(static_cast<size_t>(n));
    if (to.empty() || to[0] == '/') {
      target = to;
    } else {
      const std::string dir = parent_of(target);
      target = (dir.back() == '/' ? dir : dir + "/") + to;
    }
  }
  raise_for(ELOOP, path, true);
}

// The new file takes the old one's owner, group and mode, so a file
// rewritten by root (SETUP run with sudo) stays the BBS user's, readable by
// the door; a file made new gets the mode a plain create would. mkstemp's
// private mode is never left on it.
void take_owner_and_mode(int fd, const std::string& path) {
  struct stat old {};
  if (::stat(path.c_str(), &old) != 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return;
  }
  // Only root may give a file away; anyone else keeps the group if it can.
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  // After the chown, which clears set-id bits.
  ::fchmod(fd, old.st_mode & 07777);
}

// A rename is on the disk once its folder is: without this a power cut soon
// after can bring back the old file, or neither.
void sync_folder(const std::string& dir) {
  const int dfd = open_retrying(dir, O_RDONLY | O_DIRECTORY);
  if (dfd < 0) return;
  (void)::fsync(dfd);
  ::close(dfd);
}

// Temporary files of a replacement of `path` sit beside it: ".NAME.XXXXXX".
// A writer holds a lock on its own from the moment it makes it until the
// rename, so one whose lock can be had was left by a writer that was killed.
// `legacy` also takes "NAME.XXXXXX" of mode 600, the form the host's files
// were once written through.
bool temporary_of(std::string_view entry, std::string_view base, bool* legacy) {
  auto random_tail = [](std::string_view tail) {
    if (tail.size() != 6) return false;
    for (char c : tail)
      if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
  };
  *legacy = false;
  if (entry.size() == base.size() + 8 && entry[0] == '.' && entry.substr(1, base.size()) == base &&
      entry[base.size() + 1] == '.')
    return random_tail(entry.substr(base.size() + 2));
  if (entry.size() == base.size() + 7 && entry.substr(0, base.size()) == base && entry[base.size()] == '.' &&
      random_tail(entry.substr(base.size() + 1))) {
    *legacy = true;
    return true;
  }
  return false;
}

// The file under `path` is still the one open as `fd`; `follow` looks
// through a symbolic link there.
bool still_named(int fd, const std::string& path, bool follow = false) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && stat_retrying(path, &named, follow) == 0 && held.st_ino == named.st_ino &&
         held.st_dev == named.st_dev;
}

void remove_leftovers(const std::string& path, bool legacy_names) {
  const std::string dir = parent_of(path);
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> found;
  while (dirent* e = ::readdir(d)) {
    bool legacy = false;
    if (temporary_of(e->d_name, base, &legacy) && (!legacy || legacy_names)) found.push_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& name : found) {
    const std::string tmp = prefix + name;
    const int fd = open_retrying(tmp, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    const bool plain =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (name[0] == '.' || (st.st_mode & 07777) == 0600);
    // Its writer's lock held: still being written. Once locked here, it is
    // removed only while it is still the file under that name (not one a
    // writer has just renamed into place).
    if (plain && take_lock(fd, F_WRLCK) && still_named(fd, tmp)) ::unlink(tmp.c_str());
    ::close(fd);
  }
}

// Writes `bytes` under a temporary name beside `path`, flushes it to the
// disk, renames it over `path` and flushes the folder, so a power cut at any
// moment leaves the old file or the new one. `keep_owner`: the new file
// takes the old one's owner, group and mode; otherwise it is private (600).
void replace_whole(const std::string& path, std::string_view bytes, const std::string& name, bool keep_owner) {
  remove_leftovers(path, !keep_owner);
  const size_t slash = path.find_last_of('/');
  // Beside the target, so the rename stays on one file system and is atomic.
  const std::string pattern = slash == std::string::npos
                                  ? "." + path + ".XXXXXX"
                                  : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  std::string tmp;
  int fd = -1;
  for (int tries = 0; fd < 0; ++tries) {
    tmp = pattern;
    fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) raise_for(errno, path, true);
    // Another writer's sweep may have found it in the moment before the
    // lock: then it is theirs to remove, and a new name is taken.
    if (take_lock(fd, F_WRLCK) && still_named(fd, tmp)) break;
    ::close(fd);
    fd = -1;
    if (tries == 20) throw RuntimeError::on_file(kDeviceIO, name, "could not be written: no temporary file");
  }

  auto fail = [&](int err) {
    ::unlink(tmp.c_str());
    ::close(fd);
    throw RuntimeError::on_file(kDeviceIO, name, std::string("could not be written: ") + std::strerror(err));
  };
  if (keep_owner) take_owner_and_mode(fd, path);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) fail(errno);
  // Renamed while still locked, so no sweep takes it for a leftover.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    ::close(fd);
    raise_for(err, path, true);
  }
  // What close could report, fsync has already.
  ::close(fd);
  sync_folder(parent_of(path));
}

}  // namespace

char path_separator() { return '/'; }

std::string native_separators(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string resolve_path(std::string_view dos_name) {
  std::string name(dos_name);
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    name.erase(0, 2);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || exists_as_written(name)) return name;

  const bool absolute = name[0] == '/';
  std::vector<std::string> parts;
  for (size_t i = 0; i <= name.size();) {
    size_t j = name.find('/', i);
    if (j == std::string::npos) j = name.size();
    if (j > i) parts.push_back(name.substr(i, j - i));
    i = j + 1;
  }

  std::string out = absolute ? "/" : "";
  bool matching = true;  // stops at the first component that exists nowhere
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string part = parts[k];
    if (matching && part != "." && part != "..") {
      std::string candidate = out + part;
      if (!exists_as_written(candidate)) {
        std::string found = match_in_directory(out, part);
        if (!found.empty()) {
          part = found;
        } else {
          matching = false;
        }
      }
    }
    out += part;
    if (k + 1 < parts.size()) out += '/';
  }
  if (name.back() == '/' && !out.empty() && out.back() != '/') out += '/';
  return out;
}

bool file_exists(std::string_view dos_name) {
  if (dos_name.empty() || dos_name.find('\0') != std::string_view::npos) return false;
  struct stat st {};
  return stat_retrying(resolve_path(dos_name), &st) == 0 && !S_ISDIR(st.st_mode);
}

void remove_file(std::string_view dos_name) {
  check_name(dos_name);
  std::string path = resolve_path(dos_name);
  // A name that stays stale is gone already.
  for (int stale = 0; stale < kStaleRetries; ++stale) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
    if (errno != ESTALE) raise_for(errno, path, false);
  }
}

void rename_file(std::string_view from, std::string_view to) {
  check_name(from);
  check_name(to);
  const std::string src = resolve_path(from);
  const std::string dst = resolve_path(to);
  int renamed = -1;
  for (int stale = 0; stale < kStaleRetries && renamed != 0; ++stale) {
    renamed = ::rename(src.c_str(), dst.c_str());
    if (renamed != 0 && errno != ESTALE) break;
  }
  if (renamed == 0) {
    sync_folder(parent_of(dst));
    if (parent_of(src) != parent_of(dst)) sync_folder(parent_of(src));
    return;
  }
  const int err = errno;
  // A missing source is reported against the source, anything else against
  // the name it was to take.
  if (err == ENOENT && !exists_as_written(src)) raise_for(err, src, false);
  raise_for(err, dst, true);
}

void write_file_atomic(std::string_view dos_name, std::string_view bytes) {
  check_name(dos_name);
  const std::string path = replace_target(resolve_path(dos_name));
  replace_whole(path, bytes, std::string(dos_name), true);
}

void write_private_file(const std::string& path, std::string_view bytes) {
  check_name(path);
  replace_whole(path, bytes, path, false);
}

std::string make_scratch_directory(const std::string& stem) {
  std::string tmpl = "/tmp/" + stem + ".XXXXXX";
  return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

File File::open(std::string_view dos_name, Access access, Share share) {
  check_name(dos_name);
  const std::string path = resolve_path(dos_name);
  const bool locking = share != Share::Plain;
  // A shared lock needs read access and an exclusive one write access, so a
  // locked open is read-write whenever it may write or must exclude others.
  int flags = 0;
  bool creating = false;
  switch (access) {
    case Access::Read:
      flags = (share == Share::Exclusive || share == Share::DenyWrite) ? O_RDWR : O_RDONLY;
      break;
    case Access::ReadWrite:
      flags = O_RDWR | O_CREAT;
      creating = true;
      break;
    case Access::Write:
      flags = (locking ? O_RDWR : O_WRONLY) | O_CREAT;
      creating = true;
      break;
    case Access::Append:
      flags = (locking ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      creating = true;
      break;
  }
  short lock = share == Share::Shared ? F_RDLCK : F_WRLCK;
  int fd = open_retrying(path, flags);
  if (fd < 0 && access == Access::Read && (flags & O_RDWR) && (errno == EACCES || errno == EROFS)) {
    // A file nobody may write: the read lock is all that can be had, and
    // nobody can change it under us anyway.
    fd = open_retrying(path, O_RDONLY);
    lock = F_RDLCK;
  }
  if (fd < 0) {
    int err = errno;
    if (access == Access::Read) raise_for(err, path, false);
    // A create that fails with ENOENT has no directory to create in.
    raise_for(err, path, creating);
  }
  File f(fd, std::string(dos_name));
  if (locking && !take_lock(fd, lock)) throw RuntimeError(kPermissionDenied, path);
  // Truncate only once the lock is held, so a conflicting open never
  // destroys what another node is using.
  if (access == Access::Write && ::ftruncate(fd, 0) != 0) f.fail(errno, "could not be emptied");
  return f;
}

File File::create_new(std::string_view dos_name) {
  check_name(dos_name);
  const std::string path = resolve_path(dos_name);
  int fd = open_retrying(path, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0) raise_for(errno, path, true);
  return File(fd, std::string(dos_name));
}

File::~File() { close(); }

File::File(File&& o) noexcept : fd_(std::exchange(o.fd_, -1)), name_(std::move(o.name_)) {}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
    name_ = std::move(o.name_);
  }
  return *this;
}

void File::fail(int err, const char* what) const {
  throw RuntimeError::on_file(kDeviceIO, name_, std::string(what) + ": " + std::strerror(err));
}

int64_t File::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail(errno, "could not be read");
  return st.st_size;
}

std::string File::read_some(int64_t offset, size_t n) const {
  if (offset < 0) throw RuntimeError(kReadPastEnd);
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, out.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(errno, "could not be read");
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

void File::write_at(int64_t offset, std::string_view bytes) {
  const int64_t before = size();
  const std::string old = overwritten(offset, bytes.size(), before);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      if (done > 0 && !old.empty()) (void)::pwrite(fd_, old.data(), old.size(), static_cast<off_t>(offset));
      if (::ftruncate(fd_, std::max<off_t>(static_cast<off_t>(before), 0)) != 0) {
        // Nothing more can be done: the error below names the file.
      }
      fail(err, "could not be written");
    }
    done += static_cast<size_t>(n);
  }
}

void File::append(std::string_view bytes) {
  const int64_t before = size();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      // Cut back only what this append added: another node's lines that
      // arrived meanwhile (a shared error log) stay.
      if (done > 0 && size() == before + static_cast<int64_t>(done)) (void)::ftruncate(fd_, static_cast<off_t>(before));
      fail(err, "could not be written");
    }
    done += static_cast<size_t>(n);
  }
}

void File::truncate(int64_t length) {
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) fail(errno, "could not be cut");
}

bool File::try_lock_exclusive() { return take_lock(fd_, F_WRLCK); }

bool File::wait_lock(bool exclusive, double seconds) {
  const short type = exclusive ? F_WRLCK : F_RDLCK;
  if (take_lock(fd_, type)) return true;
  if (!(seconds > 0)) return false;
  // A blocking lock bounded by an alarm whose handler does not restart the
  // call; whatever alarm and handler were there before come back. The alarm
  // repeats, so one that fired before the call began still ends it soon after.
  struct sigaction alarm {}, before {};
  alarm.sa_handler = on_lock_alarm;
  sigemptyset(&alarm.sa_mask);
  ::sigaction(SIGALRM, &alarm, &before);
  itimerval timer{}, earlier{};
  const double whole = std::floor(seconds);
  timer.it_value.tv_sec = static_cast<time_t>(whole);
  timer.it_value.tv_usec = static_cast<suseconds_t>(std::max(1000.0, (seconds - whole) * 1e6));
  timer.it_interval.tv_usec = 20000;
  ::setitimer(ITIMER_REAL, &timer, &earlier);
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  const int r = ::fcntl(fd_, F_OFD_SETLKW, &fl);
  const int err = errno;
  ::setitimer(ITIMER_REAL, &earlier, nullptr);
  ::sigaction(SIGALRM, &before, nullptr);
  if (r == 0) return true;
  if (err == EINTR || err == EAGAIN || err == EACCES || err == EDEADLK) return false;
  raise_io(err);
}

bool File::try_lock_byte(int64_t at) { return take_lock(fd_, F_WRLCK, static_cast<off_t>(at), 1); }

bool File::is_named(std::string_view dos_name) const { return still_named(fd_, resolve_path(dos_name), true); }

uint64_t File::identity() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return 0;
  return (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino) ^ 1;
}

void File::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace rb
