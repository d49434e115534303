#pragma once
// The callers the host knows, in one file of the door folder (RATLBONE.ACC,
// mode 600): a name with its password's argon2id hash, or a name bound to
// the fingerprint of an SSH key. Names are unique without regard to case or
// outer blanks, across both kinds. Changes are made under a lock and the
// file is replaced whole, so a crash never leaves half an account.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rb::host {

struct Account {
  enum class Kind { Password, Key } kind = Kind::Password;
  std::string name;    // as the caller first typed it (trimmed)
  std::string secret;  // the hash, or the key's fingerprint
};

// A name a caller may take: 1 to 30 printable ASCII characters once the
// outer blanks are gone.
bool valid_name(std::string_view name);
// The name without its outer blanks, as it is kept.
std::string trimmed_name(std::string_view name);
// The name as matched: trimmed and upper-cased.
std::string name_key(std::string_view name);

class Accounts {
 public:
  static constexpr const char* kFileName = "RATLBONE.ACC";
  explicit Accounts(std::string dir);

  std::optional<Account> find_name(std::string_view name) const;
  std::optional<Account> find_key(std::string_view fingerprint) const;
  // Adds an account unless its name (or key) is taken by then; false when
  // it is.
  bool add(const Account& account) const;

  // argon2id through libsodium ("" when the hash could not be made), a few
  // callers at a time.
  std::string hash_password(const std::string& password) const;
  bool check_password(const std::string& hash, const std::string& password) const;

 private:
  std::vector<Account> load() const;
  std::string path_;
  std::string lock_path_;
};

}  // namespace rb::host
