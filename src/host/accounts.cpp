/*
 * Keeps the host's accounts in a text file, hashes and checks their passwords, and works out how
 * many hashes the machine can run at once. Lookups read the file afresh on each call, so changes
 * by other processes are seen without a cache. Names are compared by name_key, also against the
 * SSH names and the door's player file. Adding an account checks and rewrites under lock byte 0,
 * while hashing takes one of the bytes from 1 up, so a slow hash does not hold up an addition.
 */
#include "host/accounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <sodium.h>

#include "host/file_lock.h"
#include "platform/files.h"

namespace rb::host {

namespace {

// Argon2id takes 64 MiB while it runs; a crowd of callers signing in at
// once would take that many times over. So a few run at a time, each under
// one of the byte locks 1..N of the lock file (byte 0 guards the file itself).
constexpr long long kHashBytes = 64ll << 20;

// A blank is only remembered, and written once a further character follows; that drops leading and
// trailing blanks and shrinks runs, so "  al   by " gives "al by". Only ASCII letters are
// upper-cased, independent of the locale.
std::string folded(std::string_view s, bool upper) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

// The kernel reports the figure in KiB, hence the factor of 1024. If the file cannot be opened or
// has no such line, the result is -1, which the callers take as unknown.
long long available_memory() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return -1;
  char line[256];
  long long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
  std::fclose(f);
  return kib < 0 ? -1 : kib * 1024;
}

// With 8 cores and 300 MiB available, 300 / 64 gives 4. Unknown memory leaves the core count
// alone, and the clamp still allows one hash when less than 64 MiB is available.
int hashes_fitting(long long cores, long long available) {
  long long n = std::max(1LL, cores);
  if (available >= 0) n = std::min(n, available / kHashBytes);
  return static_cast<int>(std::clamp(n, 1LL, 1024LL));
}

// Asking for 8 with 200 MiB available needs 512 MiB, so the text reports that at most 3 fit. The
// product is taken in 64 bits so that a large request cannot overflow.
std::string hashes_unfit(int asked, long long available) {
  if (available < 0 || static_cast<long long>(asked) * kHashBytes <= available) return {};
  const long long fits = available / kHashBytes;
  return "--hashes " + std::to_string(asked) + " needs " + std::to_string(asked * 64) + " MiB, but " +
         std::to_string(available >> 20) + " MiB are available: " +
         (fits > 0 ? "at most " + std::to_string(fits) + " fit" : std::string("not even one fits"));
}

int hashes_fitting_machine() {
  // The cores this process may run on (a service may be given fewer than
  // the machine has).
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const long long cores = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0
                              ? CPU_COUNT(&cpus)
                              : std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
  return hashes_fitting(cores, available_memory());
}

// The length is judged after trimming, so surplus blanks do not count against the limit; an
// all-blank name trims to nothing and fails in printable_name.
bool valid_name(std::string_view name) {
  const std::string t = trimmed_name(name);
  return t.size() <= kMaxPlayerName && printable_name(t);
}

// Bytes from 0x80 up are refused whether char is signed or not: they are either negative or above
// 0x7e. Tabs and line ends fail too, which keeps names from breaking the account file's lines.
bool printable_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

std::string trimmed_name(std::string_view name) { return folded(name, false); }

std::string name_key(std::string_view name) { return folded(name, true); }

// At least one slot is kept because hash_password and check_password take the process id modulo
// hashes_.
Accounts::Accounts(std::string dir, int hashes)
    : dir_(dir), path_(dir + "/" + kFileName), lock_path_(dir + "/" + kFileName + ".LCK"),
      hashes_(std::max(1, hashes)) {}

// One account a line: "P" or "K", a tab, the name, a tab, the hash or the
// fingerprint. Lines that do not read so are skipped.
std::vector<Account> Accounts::load() const {
  std::vector<Account> all;
  const std::string text = read_host_file(path_);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t t1 = line.find('\t');
    const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    // The first tab must be at index 1, so the kind is exactly one character.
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
  // An SSH name comes back without a secret, so a caller has to look at the kind before using it.
  if (ssh_name_held(key)) return Account{Account::Kind::Ssh, trimmed_name(name), {}};
  return std::nullopt;
}

// One login name a line.
bool Accounts::ssh_name_held(const std::string& key) const {
  const std::vector<std::string> names = rb::split_lines(read_host_file(dir_ + "/" + kSshNames));
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return name_key(n) == key; });
}

// Looks the name up twice: once without the lock, to skip the work for a name already kept, and
// again under it, since another process may have added the name in between.
void Accounts::hold_ssh_name(std::string_view name) const {
  const std::string key = name_key(name);
  if (key.empty() || ssh_name_held(key)) return;
  const std::string path = dir_ + "/" + kSshNames;
  // Its own lock: the callers' accounts cannot open RATLBONE.ACC's.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0664);
  if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  struct stat st {};
  // The umask may have taken group write away from the mode given to open, so the owner sets it
  // again while the file is still empty.
  if (::fstat(fd, &st) == 0 && st.st_size == 0 && st.st_uid == ::geteuid()) ::fchmod(fd, 0664);
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  // The lock belongs to this open file description and is released when fd is closed. A wait
  // interrupted by a signal is started again.
  while (::fcntl(fd, F_OFD_SETLKW, &l) != 0 && errno == EINTR) {
  }
  const std::string line = trimmed_name(name) + "\n";
  bool ok = true;
  if (!ssh_name_held(key)) ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // Saved here because close may change errno before the message is built.
  const int e = errno;
  ::close(fd);
  if (!ok) throw std::runtime_error(path + ": " + std::strerror(e));
}

bool Accounts::player_on_record(std::string_view name) const {
  // The door's player file: 570-byte records, the name in the first 30.
  constexpr size_t kRecord = 570, kName = 30;
  const std::string data = read_host_file(dir_ + "/RATLBONE.DAT");
  // The record holds only 30 characters of a name, so a longer one is cut the same way before
  // comparing.
  const std::string key = name_key(name.substr(0, std::min(name.size(), kName)));
  // An incomplete record at the end of the file is not read.
  for (size_t at = 0; at + kRecord <= data.size(); at += kRecord) {
    std::string_view stored(data.data() + at, kName);
    if (const size_t nul = stored.find('\0'); nul != std::string_view::npos) stored = stored.substr(0, nul);
    if (name_key(stored) == key) return true;
  }
  return false;
}

std::optional<Account> Accounts::find_key(std::string_view fingerprint) const {
  for (Account& a : load())
    if (a.kind == Account::Kind::Key && a.secret == fingerprint) return a;
  return std::nullopt;
}

bool Accounts::add(const Account& account) const {
  // A tab or line end in the secret would split the account's line when it is loaded again.
  if (!valid_name(account.name) || account.secret.empty() ||
      account.secret.find_first_of("\t\r\n") != std::string::npos)
    return false;
  // Taken before load and held until the file is replaced; otherwise two processes could each pass
  // the checks and the later write would lose the earlier account.
  ByteLock lock(lock_path_, 0);
  std::vector<Account> all = load();
  const std::string key = name_key(account.name);
  if (ssh_name_held(key)) return false;
  for (const Account& a : all) {
    if (name_key(a.name) == key) return false;
    // A fingerprint belongs to one name only, so find_key has a single answer.
    if (account.kind == Account::Kind::Key && a.kind == Account::Kind::Key && a.secret == account.secret)
      return false;
  }
  all.push_back(account);
  all.back().name = trimmed_name(account.name);
  std::string text;
  for (const Account& a : all)
    text += std::string(a.kind == Account::Kind::Key ? "K" : "P") + "\t" + a.name + "\t" + a.secret + "\n";
  replace_file(path_, text);
  return true;
}

std::string Accounts::hash_password(const std::string& password) const {
  // The last argument spreads processes over the slots: with 4 hashes, process 1234 gives 1 + 2,
  // byte 3. The slot is held until the method returns, which covers the whole time the hash uses
  // its memory.
  ByteLock slot(lock_path_, 1, hashes_, 1 + ::getpid() % hashes_);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out;
}

bool Accounts::check_password(const std::string& hash, const std::string& password) const {
  // crypto_pwhash_STRBYTES counts the closing NUL, so a real hash string is shorter; longer text
  // is refused before a slot is taken.
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  ByteLock slot(lock_path_, 1, hashes_, 1 + ::getpid() % hashes_);
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace rb::host
