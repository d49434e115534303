/*
 * Compares modification times to tell whether either league bulletin is missing or no newer than
 * the table; without a configured bulletin or a table to stat, the answer is false.
 */
#include "league/bulletin_age.h"

#include <sys/stat.h>

#include "league/page.h"
#include "platform/files.h"

namespace rb::league {

namespace {

struct Stamp {
  bool found = false;
  struct timespec when {};
};

Stamp stamp_of(const std::string& name) {
  struct stat st {};
  if (::stat(resolve_path(name).c_str(), &st) != 0) return {};
  return {true, st.st_mtim};
}

// Nanoseconds count only when the seconds are equal: 10.9 against 11.1 is settled by 10 < 11.
bool not_newer(const Stamp& a, const Stamp& b) {
  return a.when.tv_sec != b.when.tv_sec ? a.when.tv_sec < b.when.tv_sec : a.when.tv_nsec <= b.when.tv_nsec;
}

}  // namespace

bool bulletins_behind(Session& s, const std::string& table) {
  const std::string& plain = s.cfg.ascii_bulletin;
  if (plain.empty()) return false;
  const Stamp t = stamp_of(table);
  // Without a table the bulletins have nothing to lag behind.
  if (!t.found) return false;
  const std::string dir = league_bulletin_folder(plain);
  for (const char* name : {kLeagueBulletinPlain, kLeagueBulletinAnsi}) {
    const Stamp b = stamp_of(dir + name);
    // Equal times may be one clock tick on a coarse file system: written
    // again rather than trusted.
    if (!b.found || not_newer(b, t)) return true;
  }
  return false;
}

}  // namespace rb::league
