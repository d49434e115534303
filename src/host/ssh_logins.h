#pragma once
// The callers who sign in over ssh with system accounts of their own. The
// per-caller recipe makes them members of the group that owns the door
// folder (so they can write it), and a caller plays under their login name:
// so every account of that group, as a supplementary member or by its own
// group, is an ssh login, and its name is nobody else's to sign up under,
// even before that login has played. (Names that have played are kept in
// RATLBONE.SSH besides, and the sysop may list more there by hand.)
#include <string>
#include <string_view>
#include <vector>

namespace rb::host {

class SshLogins {
 public:
  // The accounts of the door folder's group, read once, when first asked
  // (a caller signing in with a name of theirs never is).
  explicit SshLogins(std::string door_dir) : dir_(std::move(door_dir)) {}
  // `name` (matched without case or outer blanks) is one of them.
  bool has(std::string_view name) const;

 private:
  void load() const;
  std::string dir_;
  mutable bool loaded_ = false;
  mutable std::vector<std::string> keys_;
};

}  // namespace rb::host
