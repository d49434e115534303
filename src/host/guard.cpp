/*
 * Counts wrong passwords by name and by address in an SQLite database and locks either for a time
 * when it has too many. admit() writes each try it lets in as a wrong one, and right() takes that
 * row back once the password proves correct. A name has separate counts for known addresses (lock
 * kind K) and for strangers (S), so strangers' tries do not set the lock that known addresses
 * meet. Addresses use kind A and the labels of count_wrong_key() kind L. Counts and locks change
 * inside a Tx, while address_locked() and name_locked() only read them.
 */
#include "host/guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/accounts.h"
#include "host/caller_address.h"
#include "host/file_lock.h"
#include "platform/files.h"

namespace rb::host {

namespace {

constexpr int kKnownKept = 16;  // known addresses a name keeps, the latest

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS wrong(id INTEGER PRIMARY KEY, name TEXT NOT NULL, net TEXT NOT NULL,"
    " known INTEGER NOT NULL, at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS wrong_name ON wrong(name, known, at);"
    "CREATE INDEX IF NOT EXISTS wrong_net ON wrong(net, at);"
    "CREATE INDEX IF NOT EXISTS wrong_at ON wrong(at);"
    "CREATE TABLE IF NOT EXISTS lock(kind TEXT NOT NULL, key TEXT NOT NULL, until INTEGER NOT NULL,"
    " PRIMARY KEY(kind, key)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS lock_until ON lock(until);"
    "CREATE TABLE IF NOT EXISTS known(name TEXT NOT NULL, net TEXT NOT NULL, at INTEGER NOT NULL,"
    " PRIMARY KEY(name, net)) WITHOUT ROWID;";

// One statement, its values bound in order.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) fail();
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& bind(int64_t v) {
    sqlite3_bind_int64(s_, ++n_, v);
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
  Stmt& bind(std::string_view v) {
    sqlite3_bind_text(s_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // The next row (false when there is none).
  bool step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    return false;
  }
  void run() {
    while (step()) {
    }
  }
  // The first column of the first row, or `none`.
  int64_t value(int64_t none = 0) { return step() ? sqlite3_column_int64(s_, 0) : none; }

 private:
  [[noreturn]] void fail() { throw std::runtime_error(std::string("RATLBONE.TRY: ") + sqlite3_errmsg(db_)); }
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  int n_ = 0;
};

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string why = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    throw std::runtime_error(std::string("RATLBONE.TRY: ") + why);
  }
}

// The whole text must be one number in range: "", "12x" and an overflow are all refused.
bool to_i64(std::string_view s, int64_t& v) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// A text fit to be counted: no more than a name or an address holds.
bool fit(std::string_view key) { return !key.empty() && key.size() <= 80; }

// The tab marks a label's rows, as the name column also holds players' names.
std::string label_key(std::string_view label) { return "\t" + std::string(label); }

}  // namespace

// One write, ordered with every other host's by the lock file's byte 0
// (the kernel queues the waiters), so no count is lost however many
// hosts write at once.
struct Guard::Tx {
  // lock is declared before db, so the file lock is held before the database is opened.
  // ready(true) must not take it again: a second ByteLock on byte 0 would wait for this one for
  // ever.
  explicit Tx(Guard& g) : lock(g.lock_path_, 0), db(g.ready(true)) { exec(db, "BEGIN IMMEDIATE"); }
  // An early return or an exception undoes the whole write. This runs before the lock member lets
  // go of the file.
  ~Tx() {
    if (!done) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    exec(db, "COMMIT");
    done = true;
  }
  ByteLock lock;
  sqlite3* db;
  bool done = false;
};

Guard::Guard(const std::string& dir, std::string lock_path, GuardRules rules)
    : path_(dir + "/" + kFileName), lock_path_(std::move(lock_path)), rules_(rules) {}

// Opened at the first use: a call that never needs the counts (ssh, run
// as a caller's own account, which cannot open the file) never opens it.
sqlite3* Guard::ready(bool locked) {
  if (db_) return db_;
  // Held until return, so two hosts cannot move the text file over at once.
  std::optional<ByteLock> lock;
  if (!locked) lock.emplace(lock_path_, 0);
  migrate_text_file();
  open(path_);
  return db_;
}

Guard::~Guard() { close(); }

void Guard::close() {
  sqlite3_close(db_);
  db_ = nullptr;
}

void Guard::open(const std::string& path) {
  // Made mode 600 first: SQLite gives its journal files the database's mode.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  ::close(fd);
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(path + ": " + why);
  }
  sqlite3_busy_timeout(db_, 30000);
  // With WAL a reader goes on while another host writes, and address_locked() and name_locked()
  // read without the file lock once the database is open. NORMAL may lose the last commits in a
  // power cut but keeps the database whole.
  exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  exec(db_, kSchema);
}

// Hosts before this one kept the counts as text, a line a name ("N") or
// an address ("A"): the kind, the key, the end of its lock and the times
// of its wrong passwords. They move over once.
void Guard::migrate_text_file() {
  const std::string text = read_host_file(path_);
  if (text.empty() || text.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0) return;
  // Built beside the old file and renamed over it at the end, so a kill on the way leaves the text
  // file to start from again.
  const std::string fresh = path_ + ".NEW";
  ::unlink(fresh.c_str());
  open(fresh);
  exec(db_, "BEGIN");
  for (const std::string& line : rb::split_lines(text)) {
    const size_t t1 = line.find('\t');
    const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    const size_t t3 = t2 == std::string::npos ? t2 : line.find('\t', t2 + 1);
    int64_t until = 0;
    // Lines of another shape are skipped. "N", "BO", "0" and "1000 1060" with tabs between give t1
    // 1, t2 4 and t3 6: no lock, and two rows for BO.
    if (t1 != 1 || t3 == std::string::npos || (line[0] != 'N' && line[0] != 'A') ||
        !to_i64(std::string_view(line).substr(t2 + 1, t3 - t2 - 1), until))
      continue;
    const bool name = line[0] == 'N';
    const std::string key = name ? line.substr(t1 + 1, t2 - t1 - 1) : address_net(line.substr(t1 + 1, t2 - t1 - 1));
    if (!fit(key)) continue;
    // The text held no known addresses, so a name's lock moves over as the strangers' kind.
    if (until > 0) set_lock(name ? 'S' : 'A', key, until);
    std::string_view times = std::string_view(line).substr(t3 + 1);
    while (!times.empty()) {
      const size_t sp = times.find(' ');
      int64_t at = 0;
      if (to_i64(times.substr(0, sp), at))
        Stmt(db_, "INSERT INTO wrong(name, net, known, at) VALUES(?, ?, 0, ?)")
            .bind(name ? key : std::string())
            .bind(name ? std::string() : key)
            .bind(at)
            .run();
      times = sp == std::string_view::npos ? std::string_view() : times.substr(sp + 1);
    }
  }
  exec(db_, "COMMIT");
  // Closing the last connection folds the WAL into the database, so the rename moves all of it.
  sqlite3_close(db_);
  db_ = nullptr;
  if (::rename(fresh.c_str(), path_.c_str()) != 0)
    throw std::runtime_error(path_ + ": " + std::strerror(errno));
  ::unlink((fresh + "-wal").c_str());
  ::unlink((fresh + "-shm").c_str());
}

void Guard::prune(int64_t now) {
  // Rows stay for the longer of the two spans, as both counts read them.
  Stmt(db_, "DELETE FROM wrong WHERE at <= ?").bind(now - std::max(rules_.window, rules_.hour)).run();
  Stmt(db_, "DELETE FROM lock WHERE until <= ?").bind(now).run();
}

int64_t Guard::lock_left(char kind, const std::string& key, int64_t now) {
  const int64_t until =
      Stmt(db_, "SELECT until FROM lock WHERE kind = ? AND key = ?").bind(std::string(1, kind)).bind(key).value();
  return until > now ? until - now : 0;
}

void Guard::set_lock(char kind, const std::string& key, int64_t until) {
  Stmt(db_, "INSERT OR REPLACE INTO lock VALUES(?, ?, ?)").bind(std::string(1, kind)).bind(key).bind(until).run();
}

int64_t Guard::name_tries_in_window(const std::string& name, bool known, int64_t now) {
  // A try made at 1000 with a window of 300 counts up to 1299 and no longer at 1300.
  return Stmt(db_, "SELECT count(*) FROM wrong WHERE name = ? AND known = ? AND at > ?")
      .bind(name)
      .bind(int64_t{known})
      .bind(now - rules_.window)
      .value();
}

int64_t Guard::net_tries_in_window(const std::string& net, int64_t now) {
  return Stmt(db_, "SELECT count(*) FROM wrong WHERE net = ? AND at > ?").bind(net).bind(now - rules_.window).value();
}

// The hour: a name takes so many wrong passwords in all, and strangers may
// not use up the share kept for the player's own addresses.
int64_t Guard::hour_left(const std::string& name, bool known, int64_t now) {
  // With name_tries 3 and name_hour_tries 20 the reserve is 3 and strangers get 17. The halving
  // keeps the reserve from taking more than half of a small allowance.
  const int reserve = std::min(rules_.name_tries, rules_.name_hour_tries / 2);
  auto left = [&](bool strangers_only, int64_t cap) -> int64_t {
    const char* count_sql = strangers_only ? "SELECT count(*) FROM wrong WHERE name = ? AND known = 0 AND at > ?"
                                           : "SELECT count(*) FROM wrong WHERE name = ? AND at > ?";
    const int64_t n = Stmt(db_, count_sql).bind(name).bind(now - rules_.hour).value();
    if (n < cap) return 0;
    // It opens again when the try that filled it leaves the hour.
    const char* at_sql = strangers_only
                             ? "SELECT at FROM wrong WHERE name = ? AND known = 0 AND at > ? ORDER BY at LIMIT 1 OFFSET ?"
                             : "SELECT at FROM wrong WHERE name = ? AND at > ? ORDER BY at LIMIT 1 OFFSET ?";
    // With a cap of 17 and 18 tries the offset is 1: the two oldest must leave before the count
    // falls to 16. If the row has gone since the count, now stands in and the answer is the full
    // rules_.hour.
    const int64_t at = Stmt(db_, at_sql).bind(name).bind(now - rules_.hour).bind(n - cap).value(now);
    return std::max<int64_t>(1, at + rules_.hour - now);
  };
  const int64_t all = left(false, rules_.name_hour_tries);
  return known ? all : std::max(all, left(true, rules_.name_hour_tries - reserve));
}

int64_t Guard::address_locked(std::string_view net, int64_t now) {
  if (!fit(net)) return 0;
  ready(false);
  return lock_left('A', std::string(net), now);
}

int64_t Guard::name_locked(std::string_view name, int64_t now) {
  ready(false);
  const std::string key = name_key(name);
  // Answers as for a stranger; admit() is where known addresses are looked up.
  return std::max(lock_left('S', key, now), hour_left(key, false, now));
}

Admission Guard::admit(std::string_view name, std::string_view net, int64_t now) {
  Admission a;
  a.name = name_key(name);
  a.net = fit(net) ? std::string(net) : std::string();
  Tx tx(*this);
  prune(now);
  a.known = !a.net.empty() &&
            Stmt(db_, "SELECT 1 FROM known WHERE name = ? AND net = ?").bind(a.name).bind(a.net).value() == 1;
  const char kind = a.known ? 'K' : 'S';
  // A refused try returns without commit and adds no row, so knocking on a locked name does not
  // lengthen the lock.
  if ((a.seconds = std::max(lock_left(kind, a.name, now), hour_left(a.name, a.known, now))) > 0) {
    a.verdict = Admission::Verdict::NameLocked;
    return a;
  }
  if (!a.net.empty() && (a.seconds = lock_left('A', a.net, now)) > 0) {
    a.verdict = Admission::Verdict::AddressLocked;
    return a;
  }
  // Written before the password's outcome is known, so calls made at the same moment count each
  // other's tries.
  a.row = Stmt(db_, "INSERT INTO wrong(name, net, known, at) VALUES(?, ?, ?, ?) RETURNING id")
              .bind(a.name)
              .bind(a.net)
              .bind(int64_t{a.known})
              .bind(now)
              .value();
  // The count includes the row just written: with name_tries 3 the third try sets the lock and
  // goes on, and the fourth meets it.
  if (name_tries_in_window(a.name, a.known, now) >= rules_.name_tries) {
    set_lock(kind, a.name, now + rules_.lock_time);
    a.sets.name_locked = true;
  } else if (hour_left(a.name, a.known, now) > 0) {
    a.sets.name_locked = true;  // the hour's share is used up
  }
  if (!a.net.empty() && net_tries_in_window(a.net, now) >= rules_.address_tries) {
    set_lock('A', a.net, now + rules_.lock_time);
    a.sets.address_locked = true;
  }
  tx.commit();
  return a;
}

void Guard::right(const Admission& a, int64_t now) {
  if (!a) return;
  // Only this try's row goes; earlier wrong passwords count on until they are too old.
  Tx tx(*this);
  Stmt(db_, "DELETE FROM wrong WHERE id = ?").bind(a.row).run();
  // A lock this very try set is taken back with it; one set since by
  // another call's wrong password stays.
  const std::string kind(1, a.known ? 'K' : 'S');
  // This try's row is gone by now, so with name_tries 3 two others let the lock be lifted and
  // three keep it.
  if (a.sets.name_locked && name_tries_in_window(a.name, a.known, now) < rules_.name_tries)
    Stmt(db_, "DELETE FROM lock WHERE kind = ? AND key = ?").bind(kind).bind(a.name).run();
  if (a.sets.address_locked && !a.net.empty() && net_tries_in_window(a.net, now) < rules_.address_tries)
    Stmt(db_, "DELETE FROM lock WHERE kind = 'A' AND key = ?").bind(a.net).run();
  remember(a.name, a.net, now);
  tx.commit();
}

void Guard::known_from(std::string_view name, std::string_view net, int64_t now) {
  Tx tx(*this);
  remember(name_key(name), net, now);
  tx.commit();
}

// Call it inside a Tx, with a key name_key() has already made.
void Guard::remember(const std::string& key, std::string_view net, int64_t now) {
  if (!fit(net)) return;
  // Replacing renews the time, so an address used again counts as the latest, and a 17th address
  // pushes out the oldest.
  Stmt(db_, "INSERT OR REPLACE INTO known VALUES(?, ?, ?)").bind(key).bind(net).bind(now).run();
  Stmt(db_,
       "DELETE FROM known WHERE name = ? AND net NOT IN"
       " (SELECT net FROM known WHERE name = ? ORDER BY at DESC LIMIT ?)")
      .bind(key)
      .bind(key)
      .bind(int64_t{kKnownKept})
      .run();
}

Strike Guard::count_wrong_key(std::string_view label, std::string_view net, int64_t now) {
  Strike s;
  const std::string key = label_key(label);
  const std::string n = fit(net) ? std::string(net) : std::string();
  Tx tx(*this);
  prune(now);
  // While a label is locked its new strikes are not written, so the lock ends on time and is not
  // pushed back.
  if (fit(label) && lock_left('L', key, now) == 0) {
    // The label and the address get a row each with the other field empty, so neither count takes
    // in the other's strikes.
    Stmt(db_, "INSERT INTO wrong(name, net, known, at) VALUES(?, '', 0, ?)").bind(key).bind(now).run();
    if (Stmt(db_, "SELECT count(*) FROM wrong WHERE name = ? AND at > ?").bind(key).bind(now - rules_.window).value() >=
        rules_.name_tries) {
      set_lock('L', key, now + rules_.lock_time);
      s.name_locked = true;
    }
  }
  if (!n.empty() && lock_left('A', n, now) == 0) {
    Stmt(db_, "INSERT INTO wrong(name, net, known, at) VALUES('', ?, 0, ?)").bind(n).bind(now).run();
    if (net_tries_in_window(n, now) >= rules_.address_tries) {
      set_lock('A', n, now + rules_.lock_time);
      s.address_locked = true;
    }
  }
  tx.commit();
  return s;
}

}  // namespace rb::host
