#include "host/accounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sodium.h>


namespace rb::host {

namespace {

std::string trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// Argon2id takes 64 MiB while it runs; a crowd of callers signing in at
// once would take that many times over. So a few run at a time, each under
// one of these byte locks of the lock file (byte 0 guards the file itself).
constexpr int kHashSlots = 4;

bool try_lock_byte(int fd, off_t byte, bool wait) {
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

// Holds an exclusive lock on one byte of the accounts' lock file while it
// lives: byte 0 for changes to the file, or any free hashing slot.
class ByteLock {
 public:
  ByteLock(const std::string& path, bool hash_slot) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    if (hash_slot) {
      for (int i = 1; i <= kHashSlots; ++i)
        if (try_lock_byte(fd_, i, false)) return;
      if (try_lock_byte(fd_, 1 + ::getpid() % kHashSlots, true)) return;
    } else if (try_lock_byte(fd_, 0, true)) {
      return;
    }
    const int e = errno;
    ::close(fd_);
    throw std::runtime_error(path + ": lock: " + std::strerror(e));
  }
  ~ByteLock() { ::close(fd_); }
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;

 private:
  int fd_ = -1;
};

void write_all(int fd, const std::string& bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

}  // namespace

bool valid_name(std::string_view name) {
  const std::string t = trimmed(name);
  if (t.empty() || t.size() > 30) return false;
  for (char c : t)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

std::string trimmed_name(std::string_view name) { return trimmed(name); }

std::string name_key(std::string_view name) {
  std::string t = trimmed(name);
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return t;
}

Accounts::Accounts(std::string dir)
    : path_(dir + "/" + kFileName), lock_path_(dir + "/" + kFileName + ".LCK") {}

// One account a line: "P" or "K", a tab, the name, a tab, the hash or the
// fingerprint. Lines that do not read so are skipped.
std::vector<Account> Accounts::load() const {
  std::vector<Account> all;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return all;
    throw std::runtime_error(path_ + ": " + std::strerror(errno));
  }
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t t1 = line.find('\t');
    const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t1 != 1 || t2 == std::string::npos) continue;
    Account a;
    if (line[0] == 'P') a.kind = Account::Kind::Password;
    else if (line[0] == 'K') a.kind = Account::Kind::Key;
    else continue;
    a.name = line.substr(t1 + 1, t2 - t1 - 1);
    a.secret = line.substr(t2 + 1);
    if (!valid_name(a.name) || a.secret.empty()) continue;
    all.push_back(std::move(a));
  }
  return all;
}

std::optional<Account> Accounts::find_name(std::string_view name) const {
  const std::string key = name_key(name);
  for (Account& a : load())
    if (name_key(a.name) == key) return a;
  return std::nullopt;
}

std::optional<Account> Accounts::find_key(std::string_view fingerprint) const {
  for (Account& a : load())
    if (a.kind == Account::Kind::Key && a.secret == fingerprint) return a;
  return std::nullopt;
}

bool Accounts::add(const Account& account) const {
  if (!valid_name(account.name) || account.secret.empty() ||
      account.secret.find_first_of("\t\r\n") != std::string::npos)
    return false;
  ByteLock lock(lock_path_, false);
  std::vector<Account> all = load();
  const std::string key = name_key(account.name);
  for (const Account& a : all) {
    if (name_key(a.name) == key) return false;
    if (account.kind == Account::Kind::Key && a.kind == Account::Kind::Key && a.secret == account.secret)
      return false;
  }
  all.push_back(account);
  all.back().name = trimmed(account.name);
  std::string text;
  for (const Account& a : all)
    text += std::string(a.kind == Account::Kind::Key ? "K" : "P") + "\t" + a.name + "\t" + a.secret + "\n";

  std::string tmp = path_ + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 600
  if (fd < 0) throw std::runtime_error(tmp + ": " + std::strerror(errno));
  try {
    write_all(fd, text, tmp);
    if (::fsync(fd) != 0) throw std::runtime_error(tmp + ": " + std::strerror(errno));
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    throw std::runtime_error(path_ + ": " + std::strerror(e));
  }
  return true;
}

std::string Accounts::hash_password(const std::string& password) const {
  ByteLock slot(lock_path_, true);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out;
}

bool Accounts::check_password(const std::string& hash, const std::string& password) const {
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  ByteLock slot(lock_path_, true);
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace rb::host
