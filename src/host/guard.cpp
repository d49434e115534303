#include "host/guard.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>
#include <vector>

#include "host/accounts.h"
#include "host/file_lock.h"
#include "platform/files.h"

namespace rb::host {

namespace {

// One line a name ("N") or an address ("A"): the kind, a tab, the key (the
// name as matched, or the address), a tab, the end of its lock (0 for none),
// a tab and the times of the wrong passwords still in the window, by blanks.
struct Entry {
  int64_t until = 0;
  std::vector<int64_t> wrong;
};
using Key = std::pair<char, std::string>;
using Table = std::map<Key, Entry>;

bool to_i64(std::string_view s, int64_t& v) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

Table parse(const std::string& text) {
  Table t;
  for (const std::string& line : rb::split_lines(text)) {
    const size_t t1 = line.find('\t');
    const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    const size_t t3 = t2 == std::string::npos ? t2 : line.find('\t', t2 + 1);
    if (t1 != 1 || t3 == std::string::npos || (line[0] != 'N' && line[0] != 'A')) continue;
    Entry e;
    if (!to_i64(std::string_view(line).substr(t2 + 1, t3 - t2 - 1), e.until)) continue;
    std::string_view times = std::string_view(line).substr(t3 + 1);
    while (!times.empty()) {
      const size_t sp = times.find(' ');
      int64_t v = 0;
      if (to_i64(times.substr(0, sp), v)) e.wrong.push_back(v);
      times = sp == std::string_view::npos ? std::string_view() : times.substr(sp + 1);
    }
    t[{line[0], line.substr(t1 + 1, t2 - t1 - 1)}] = std::move(e);
  }
  return t;
}

std::string format(const Table& t) {
  std::string text;
  for (const auto& [key, e] : t) {
    text += std::string(1, key.first) + "\t" + key.second + "\t" + std::to_string(e.until) + "\t";
    for (size_t i = 0; i < e.wrong.size(); ++i) text += (i ? " " : "") + std::to_string(e.wrong[i]);
    text += "\n";
  }
  return text;
}

// A key fit for the file: no tab or line end can come from outside.
bool fit(std::string_view key) {
  return !key.empty() && key.size() <= 64 && key.find_first_of("\t\r\n") == std::string_view::npos;
}

}  // namespace

Guard::Guard(const std::string& dir, std::string lock_path, GuardRules rules)
    : path_(dir + "/" + kFileName), lock_path_(std::move(lock_path)), rules_(rules) {}

int64_t Guard::locked(char kind, const std::string& key, int64_t now) const {
  if (!fit(key)) return 0;
  const Table t = parse(read_host_file(path_));
  const auto it = t.find({kind, key});
  return it == t.end() || it->second.until <= now ? 0 : it->second.until - now;
}

int64_t Guard::name_locked(std::string_view name, int64_t now) const { return locked('N', name_key(name), now); }

int64_t Guard::address_locked(std::string_view address, int64_t now) const {
  return locked('A', std::string(address), now);
}

Strike Guard::count_wrong(std::string_view name, std::string_view address, int64_t now) {
  Strike s;
  ByteLock lock(lock_path_, 0);
  Table t = parse(read_host_file(path_));
  // What is over is forgotten, so the file holds only the last window.
  for (auto it = t.begin(); it != t.end();) {
    auto& w = it->second.wrong;
    w.erase(std::remove_if(w.begin(), w.end(), [&](int64_t v) { return v <= now - rules_.window || v > now; }),
            w.end());
    if (w.empty() && it->second.until <= now) it = t.erase(it);
    else ++it;
  }
  auto strike = [&](char kind, const std::string& key, int tries) {
    if (!fit(key)) return false;
    Entry& e = t[{kind, key}];
    if (e.until > now) return false;  // locked already: nothing more to count
    e.wrong.push_back(now);
    if (static_cast<int>(e.wrong.size()) < tries) return false;
    e.until = now + rules_.lock_time;
    e.wrong.clear();
    return true;
  };
  s.name_locked = strike('N', name_key(name), rules_.name_tries);
  s.address_locked = strike('A', std::string(address), rules_.address_tries);
  replace_file(path_, format(t));
  return s;
}

}  // namespace rb::host
