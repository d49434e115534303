#pragma once
// The callers the host knows, in one file of the door folder (RATLBONE.ACC,
// mode 600): a name with its password's argon2id hash, or a name bound to
// the fingerprint of an SSH key. Beside it, RATLBONE.SSH holds the login
// names that have played over SSH with accounts of their own (it holds no
// secret, and those callers' accounts must write it, so it is the group's).
// Names are one name space across all of them, and across the player file:
// a new account never takes a name another way in already has. Changes are
// made under a lock and the file is replaced whole, so a crash never leaves
// half an account.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rb::host {

struct Account {
  enum class Kind { Password, Key, Ssh } kind = Kind::Password;
  std::string name;    // as the caller first typed it (trimmed)
  std::string secret;  // the hash, or the key's fingerprint ("" for an ssh name)
};

// The longest name a player record holds.
inline constexpr size_t kMaxPlayerName = 30;

// A name a caller may take: 1 to 30 printable ASCII characters once the
// outer blanks are gone and inner runs of blanks are one.
bool valid_name(std::string_view name);
// At least one character, every one printable ASCII; of any length, and
// taken as it is (not trimmed).
bool printable_name(std::string_view name);
// The name as it is kept: no outer blanks, inner runs of blanks as one.
std::string trimmed_name(std::string_view name);
// The name as matched: kept, then upper-cased ("alice  able" is ALICE ABLE).
std::string name_key(std::string_view name);

// Argon2id hashes at once that fit: one a core, and no more than the
// available memory (in bytes; negative when unknown) holds at 64 MiB each;
// at least one.
int hashes_fitting(long long cores, long long available);
// The same for this machine (the cores this process may run on, and
// MemAvailable).
int hashes_fitting_machine();
// Why `--hashes asked` cannot be run here: more than the available memory
// holds, with what it holds; "" when it fits (or the memory is unknown).
std::string hashes_unfit(int asked, long long available);
// MemAvailable in bytes, or -1.
long long available_memory();

class Accounts {
 public:
  static constexpr const char* kFileName = "RATLBONE.ACC";
  static constexpr const char* kSshNames = "RATLBONE.SSH";
  // `hashes` is how many argon2id hashes may run at once on this folder.
  explicit Accounts(std::string dir, int hashes = 4);

  // An account, or an ssh name, of that name.
  std::optional<Account> find_name(std::string_view name) const;
  std::optional<Account> find_key(std::string_view fingerprint) const;
  // Adds an account unless its name (or key) is taken by then; false when
  // it is.
  bool add(const Account& account) const;
  // The player file has a record of that name (a caller from elsewhere,
  // a BBS sharing the folder).
  bool player_on_record(std::string_view name) const;
  // Keeps an ssh login name in RATLBONE.SSH (once).
  void hold_ssh_name(std::string_view name) const;

  // argon2id through libsodium ("" when the hash could not be made), a few
  // callers at a time.
  std::string hash_password(const std::string& password) const;
  bool check_password(const std::string& hash, const std::string& password) const;

  // The lock file whose byte 0 guards RATLBONE.ACC (and the files beside it).
  const std::string& lock_path() const { return lock_path_; }

 private:
  std::vector<Account> load() const;
  bool ssh_name_held(const std::string& key) const;
  std::string dir_;
  std::string path_;
  std::string lock_path_;
  int hashes_;
};

}  // namespace rb::host
