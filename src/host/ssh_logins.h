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
  // The accounts of the door folder's group, read once, now.
  explicit SshLogins(const std::string& door_dir);
  // `name` (matched without case or outer blanks) is one of them.
  bool has(std::string_view name) const;

 private:
  std::vector<std::string> keys_;
};

}  // namespace rb::host
