#pragma once
// Wrong passwords counted across calls, so guessing stays slow whatever the
// number of connections, without handing an attacker a way to keep a
// player out.
//
// A password is let through to be compared only by admit(), which checks
// the locks and counts the try as wrong in one step under one lock, before
// the hash is compared; a right password takes its count back (right()).
// So however many connections type at once, no more than the limit are
// compared in a lock period, and none while the name is locked.
//
// A name has two counts: tries from addresses it has signed in from
// before (its known addresses) and tries from everywhere else. Strangers'
// wrong passwords lock the name for strangers only: the player signing in
// from home still gets in. Each count locks after `name_tries` within the
// window for `lock_time`; and over any hour a name takes at most
// `name_hour_tries` wrong ones in all, strangers at most that less the
// known addresses' share (`name_tries`, at most half).
//
// An address (its /64 for IPv6) that types `address_tries` wrong passwords
// within the window, for any names, takes no call for `lock_time`. Fronts
// (an empty address) have no address count.
//
// The counts live in RATLBONE.TRY, an SQLite database (WAL) beside
// RATLBONE.ACC: indexed, so a try costs the same with 100,000 addresses in
// it as with none, and what is past the window goes at every write.
// Times are the caller's, in seconds (the host passes the wall clock).
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace rb::host {

struct GuardRules {
  int name_tries = 5;        // wrong passwords for one name ...
  int address_tries = 20;    // ... or from one address ...
  int window = 900;          // ... within this many seconds lock it ...
  int lock_time = 900;       // ... for this many seconds
  int name_hour_tries = 20;  // wrong passwords for one name in any hour, in all
  int hour = 3600;           // the hour, in seconds (shorter in tests)
};

// What a wrong try locked just now (each lock is told once).
struct Strike {
  bool name_locked = false;
  bool address_locked = false;
};

// A password let through to be compared.
struct Admission {
  enum class Verdict { Open, NameLocked, AddressLocked } verdict = Verdict::Open;
  int64_t seconds = 0;  // left of the lock that refused it
  int64_t row = 0;      // the try, counted as wrong until it proves right
  std::string name;     // as matched
  std::string net;
  bool known = false;   // from one of the name's known addresses
  Strike sets;          // the locks this try set, should it be wrong
  explicit operator bool() const { return verdict == Verdict::Open; }
};

class Guard {
 public:
  static constexpr const char* kFileName = "RATLBONE.TRY";
  // `lock_path` is the accounts' lock file: its byte 0 orders the writers.
  Guard(const std::string& dir, std::string lock_path, GuardRules rules);
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  // Seconds left of the lock on an address's calls (0: none). `net` is
  // address_net()'s; an empty one (a front, or no address) is never locked.
  int64_t address_locked(std::string_view net, int64_t now);
  // Seconds left of the lock a stranger (not from a known address) meets
  // on the name.
  int64_t name_locked(std::string_view name, int64_t now);

  // A password for `name` from `net`: checked against the locks and counted
  // as wrong, in one step.
  Admission admit(std::string_view name, std::string_view net, int64_t now);
  // The password compared right: its count is taken back, with any lock it
  // set, and `net` becomes one of the name's known addresses.
  void right(const Admission& a, int64_t now);
  // It compared wrong: the locks it set, to be told once.
  static Strike wrong(const Admission& a) { return a.sets; }

  // A new account's first address is known from the start.
  void known_from(std::string_view name, std::string_view net, int64_t now);

  // A refused call with no name (an rlogin key no board has): it counts
  // against the address, and against `label` (a front's calls), with the
  // names' limits; a label's lock stops nothing but its counting.
  Strike count_wrong_key(std::string_view label, std::string_view net, int64_t now);

  // Lets go of the database (opened again at the next use): a seated call
  // keeps none of its pages or cache for the hours it may play.
  void close();

 private:
  struct Tx;
  // The database, opened (and an earlier host's text file moved over) at
  // the first use; `locked`: the caller holds the lock already.
  sqlite3* ready(bool locked);
  void open(const std::string& path);
  void migrate_text_file();
  int64_t lock_left(char kind, const std::string& key, int64_t now);
  void set_lock(char kind, const std::string& key, int64_t until);
  // Wrong tries within the window: for a name, from its known addresses or
  // from strangers; from a net, for any names.
  int64_t name_tries_in_window(const std::string& name, bool known, int64_t now);
  int64_t net_tries_in_window(const std::string& net, int64_t now);
  int64_t hour_left(const std::string& name, bool known, int64_t now);
  void prune(int64_t now);
  // Within a write: `net` is one of the name's known addresses.
  void remember(const std::string& key, std::string_view net, int64_t now);
  std::string path_;
  std::string lock_path_;
  GuardRules rules_;
  sqlite3* db_ = nullptr;
};

}  // namespace rb::host
