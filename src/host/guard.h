#pragma once
// Wrong passwords counted across calls, so guessing is slow whatever the
// number of connections: too many for one name within a window and that
// name takes no sign-in for a while (the right password included); too many
// from one address and its calls are refused at once for a while. The
// counts live in RATLBONE.TRY beside RATLBONE.ACC, changed under the
// accounts' lock and replaced whole, so a kill loses at most a count.
// Times are the caller's, in seconds (the host passes the wall clock).
#include <cstdint>
#include <string>
#include <string_view>

namespace rb::host {

struct GuardRules {
  int name_tries = 5;      // wrong passwords for one name ...
  int address_tries = 20;  // ... or from one address ...
  int window = 900;        // ... within this many seconds lock it ...
  int lock_time = 900;     // ... for this many seconds
};

// What a wrong password locked just now (each lock is told once).
struct Strike {
  bool name_locked = false;
  bool address_locked = false;
};

class Guard {
 public:
  static constexpr const char* kFileName = "RATLBONE.TRY";
  // `lock_path` is the accounts' lock file (its byte 0 guards the counts).
  Guard(const std::string& dir, std::string lock_path, GuardRules rules);

  // Seconds left of the lock on a name or an address (0: none). An empty
  // address (a caller from nowhere the host can tell) is never locked.
  int64_t name_locked(std::string_view name, int64_t now) const;
  int64_t address_locked(std::string_view address, int64_t now) const;
  // Counts one wrong password for a name and the address it came from
  // (either may be empty: a refused call with no name counts for its
  // address alone).
  Strike count_wrong(std::string_view name, std::string_view address, int64_t now);
  Strike count_wrong_address(std::string_view address, int64_t now) { return count_wrong({}, address, now); }

 private:
  int64_t locked(char kind, const std::string& key, int64_t now) const;
  std::string path_;
  std::string lock_path_;
  GuardRules rules_;
};

}  // namespace rb::host
