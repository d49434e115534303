#include "host/ssh_logins.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "host/accounts.h"

namespace rb::host {

void SshLogins::load() const {
  loaded_ = true;
  struct stat st {};
  if (::stat(dir_.c_str(), &st) != 0) return;
  // The group database is read with the non-reentrant calls; a host serves
  // one call, but keep them to one thread at a time all the same.
  static std::mutex db;
  const std::lock_guard<std::mutex> hold(db);
  if (const group* g = ::getgrgid(st.st_gid))
    for (char** m = g->gr_mem; m && *m; ++m) keys_.push_back(name_key(*m));
  ::setpwent();
  while (const passwd* pw = ::getpwent())
    if (pw->pw_gid == st.st_gid) keys_.push_back(name_key(pw->pw_name));
  ::endpwent();
}

bool SshLogins::has(std::string_view name) const {
  if (!loaded_) load();
  const std::string key = name_key(name);
  return !key.empty() && std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

}  // namespace rb::host
