/*
 * Holds the league's standings and packet history in memory and moves them to and from a
 * line-based text file. encode_table and decode_table are the two halves of that format, and the
 * read functions differ in what they do when decoding raises LeagueError. A caller that changes
 * the table holds a TableLock across reading, changing and writing, because none of the read or
 * write functions takes it. league_rows then flattens one month into a ranked list.
 */
#include "league/table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "league/settings.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace rb::league {

namespace {

// encode_table writes this as the first line and decode_table demands an exact match, so changing
// it makes every existing table read as damaged.
constexpr std::string_view kMagic = "Rattle-Bones league table 1";

// Splits at single spaces into at most `max` words, the last keeping its spaces: with max 3, "a b
// c d" gives "a", "b", "c d". Two spaces in a row give an empty word, but a trailing space gives
// none.
std::vector<std::string> words(std::string_view line, size_t max) {
  std::vector<std::string> w;
  while (!line.empty() && w.size() + 1 < max) {
    const size_t sp = line.find(' ');
    w.emplace_back(line.substr(0, sp));
    line = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
  }
  if (!line.empty()) w.emplace_back(line);
  return w;
}

int64_t to_i64(const std::string& t) {
  size_t used = 0;
  const long long v = std::stoll(t, &used);
  // stoll stops quietly at the first character that is no digit, so "12x" would pass as 12 without
  // this check.
  if (used != t.size()) throw std::invalid_argument(t);
  return v;
}

bool holds(const std::vector<std::string>& digests, const std::string& digest) {
  return std::find(digests.begin(), digests.end(), digest) != digests.end();
}

// Adds a digest once, keeping the newest `most`.
void remember(std::vector<std::string>& digests, const std::string& digest, size_t most) {
  // A digest already held keeps its old place; seeing it again does not make it newer.
  if (holds(digests, digest)) return;
  digests.push_back(digest);
  // The oldest sit at the front: with 501 held and `most` 500, the first one goes.
  if (digests.size() > most) digests.erase(digests.begin(), digests.end() - most);
}

}  // namespace

void Table::put(const std::string& month, const std::string& board, BoardStandings b) {
  months[month][board] = std::move(b);
}

void Table::keep_around(const std::string& own, const std::string& newest) {
  // With own "2026-12" and newest "2027-01", the months "2026-11" to "2027-02" stay. An empty
  // `newest` sorts below any month, so `own` then sets both ends. Zero-padded "yyyy-mm" text
  // compares in date order.
  const std::string from = previous_month(own), to = next_month(std::max(own, newest));
  std::erase_if(months, [&](const auto& m) { return m.first < from || m.first > to; });
}

bool Table::was_taken(const std::string& digest) const { return holds(took, digest); }

void Table::remember_taken(const std::string& digest) { remember(took, digest, kMaxTook); }

bool Table::was_refused(const std::string& digest) const { return holds(refused, digest); }

void Table::remember_refused(const std::string& digest) { remember(refused, digest, kMaxRefused); }

void Table::note_refusal(const std::string& board, const std::string& when, const std::string& why) {
  Refusals& r = refusals[board];
  const std::string month = when.substr(0, 7);
  // A board's first refusal lands here too, since a new entry's month is empty.
  if (r.month != month) r = Refusals{month, 0, {}, {}};
  ++r.count;
  r.when = when;
  r.why = why;
  // The entry with the earliest `when` goes first; the timestamps' text order is their time order.
  while (refusals.size() > kMaxRefusalBoards)
    refusals.erase(std::min_element(refusals.begin(), refusals.end(),
                                    [](const auto& a, const auto& b) { return a.second.when < b.second.when; }));
}

// Order matters to the reader: a Board line belongs to the Month line above it, and players to the
// Board line above them. Text that may hold spaces, such as a time or a reason, comes last on its
// line.
std::string encode_table(const Table& t) {
  std::string out = std::string(kMagic) + "\n";
  out += "Sent " + std::to_string(t.sent) + "\n";
  for (const auto& [board, seq] : t.taken) out += "Taken " + board + " " + std::to_string(seq) + "\n";
  for (const std::string& d : t.refused) out += "Refused " + d + "\n";
  for (const std::string& d : t.took) out += "Took " + d + "\n";
  // Left out when zero, which is what decode_table starts from.
  if (t.roster_version) out += "Roster " + std::to_string(t.roster_version) + "\n";
  for (const auto& [board, n] : t.seen)
    out += "Seen " + board + " " + n.month + " " + std::to_string(n.sequence) + " " + std::to_string(n.players) +
           " " + n.when + "\n";
  for (const auto& [board, r] : t.refusals)
    out += "Refusal " + board + " " + r.month + " " + std::to_string(r.count) + " " + r.when + " " + r.why + "\n";
  for (const auto& [month, boards] : t.months) {
    out += "Month " + month + "\n";
    for (const auto& [board, b] : boards) {
      out += "Board " + board + " " + std::to_string(b.sequence) + "\n";
      for (const Standing& s : b.players) out += player_line(s);
    }
  }
  return out;
}

Table decode_table(std::string_view text) {
  Table t;
  const std::vector<std::string> lines = split_lines(text);
  if (lines.empty() || lines[0] != kMagic) throw LeagueError(std::string(kTableFile) + " is not a league table");
  std::string month;
  BoardStandings* board = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    // Six words suit the longest ordinary lines; a Seen line's sixth word is its whole "date
    // time".
    const std::vector<std::string> w = words(lines[i], 6);
    try {
      if (w.empty()) continue;
      auto plain = [](const std::string& t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c > 32 && c < 127; });
      };
      if (w[0] == "Sent" && w.size() == 2) {
        t.sent = to_i64(w[1]);
      } else if (w[0] == "Taken" && w.size() == 3 && board_id(w[1]) == w[1]) {
        t.taken[w[1]] = to_i64(w[2]);
      } else if (w[0] == "Refused" && w.size() == 2 && plain(w[1])) {
        t.refused.push_back(w[1]);
      } else if (w[0] == "Took" && w.size() == 2 && plain(w[1])) {
        t.took.push_back(w[1]);
      } else if (w[0] == "Roster" && w.size() == 2) {
        t.roster_version = to_i64(w[1]);
      } else if (w[0] == "Seen" && w.size() == 6 && board_id(w[1]) == w[1] && valid_month(w[2]) && plain(w[5].substr(0, 1))) {
        Seen& n = t.seen[w[1]];
        n.month = w[2];
        n.sequence = to_i64(w[3]);
        n.players = static_cast<size_t>(std::max<int64_t>(0, to_i64(w[4])));
        n.when = w[5];
      } else if (w[0] == "Refusal") {
        // Split again with room for seven, so that date and time come apart and the reason keeps
        // its spaces.
        std::vector<std::string> r = words(lines[i], 7);
        if (r.size() == 6) r.emplace_back();  // a refusal given no reason
        if (r.size() != 7 || (r[1] != kNoBoard && board_id(r[1]) != r[1]) || !valid_month(r[2]) ||
            r[4].size() != 10 || r[5].size() != 8)
          throw std::invalid_argument(lines[i]);
        t.refusals[r[1]] = Refusals{r[2], to_i64(r[3]), r[4] + " " + r[5], r[6]};
      } else if (w[0] == "Month" && w.size() == 2 && valid_month(w[1])) {
        month = w[1];
        // Without this, a Player line straight after a new Month line would be added to the
        // previous month's board.
        board = nullptr;
      } else if (w[0] == "Board" && w.size() == 3 && !month.empty() && board_id(w[1]) == w[1]) {
        // The pointer stays good while later lines add entries, because std::map does not move its
        // elements.
        board = &t.months[month][w[1]];
        board->sequence = to_i64(w[2]);
      } else if (w[0] == "Player" && w.size() == 6 && board) {
        Standing s;
        s.score = to_i64(w[1]);
        s.loans = static_cast<int32_t>(to_i64(w[2]));
        s.days_played = static_cast<int>(to_i64(w[3]));
        s.days_won = static_cast<int>(to_i64(w[4]));
        s.name = w[5];
        board->players.push_back(std::move(s));
      } else {
        throw std::invalid_argument(lines[i]);
      }
    } catch (const std::exception&) {
      throw LeagueError(std::string(kTableFile) + " line " + std::to_string(i + 1) + " is damaged");
    }
  }
  return t;
}

Table read_table(const std::string& path) {
  if (!file_exists(path)) return {};
  return decode_table(read_file(path));
}

Table read_table_or_set_aside(std::string& note, const std::string& path) {
  try {
    return read_table(path);
  } catch (const LeagueError& e) {
    std::string to = path + ".bad";
    // Takes the first free name, so earlier damaged tables are kept. The rename comes before the
    // empty table is returned, so a later write_table cannot replace the damaged file.
    for (int i = 1; ::access(to.c_str(), F_OK) == 0; ++i) to = path + ".bad." + std::to_string(i);
    rename_file(path, to);
    note = std::string(e.what()) + ": set aside as " + to + "; the table is built again from the packets that come in";
    return {};
  }
}

// Unlike read_table_or_set_aside, this leaves the damaged file where it is and reports nothing.
Table read_table_quietly(const std::string& path) {
  try {
    return read_table(path);
  } catch (const LeagueError&) {
    return {};
  }
}

void write_table(const Table& t, const std::string& path) { write_file_atomic(path, encode_table(t)); }

TableLock::TableLock(const std::string& path) {
  // A write lock needs a descriptor open for writing. O_CLOEXEC keeps a program started meanwhile
  // from inheriting the descriptor and holding the lock on.
  fd_ = ::open(resolve_path(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);  // the umask decides, as for the door's files
  if (fd_ < 0) throw LeagueError(path + " cannot be opened: " + std::strerror(errno));
  // Zeroed start and length with SEEK_SET cover the whole file, and open-file-description locks
  // require l_pid to be 0.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // Waits for the exchange that holds it (exchanges take a moment), but not
  // for ever: a caller's maintenance goes on without the league.
  for (int tries = 0; ::fcntl(fd_, F_OFD_SETLK, &fl) != 0; ++tries) {
    const int err = errno;
    // Only a lock held elsewhere or an interrupted call is tried again; 300 pauses of 100 ms make
    // about 30 seconds. The descriptor is closed here because a constructor that throws never
    // reaches its destructor.
    if ((err != EAGAIN && err != EACCES && err != EINTR) || tries == 300) {
      ::close(fd_);
      fd_ = -1;
      throw LeagueError(path + (tries == 300 ? " stayed locked by another exchange" : " cannot be locked: ") +
                        (tries == 300 ? "" : std::strerror(err)));
    }
    ::usleep(100 * 1000);
  }
}

TableLock::~TableLock() {
  // Closing the descriptor releases the lock; the lock file itself stays for the next exchange.
  if (fd_ >= 0) ::close(fd_);
}

std::vector<LeagueRow> league_rows(const Table& t, const std::string& month) {
  std::vector<LeagueRow> rows;
  const auto m = t.months.find(month);
  if (m == t.months.end()) return rows;
  for (const auto& [board, b] : m->second)  // boards in ID order
    for (const Standing& s : b.players) rows.push_back({board, s});
  // The sort must be stable: rows enter in board order, and equal scores keep it.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const LeagueRow& a, const LeagueRow& b) { return a.player.score > b.player.score; });
  return rows;
}

// "2026-01" gives month 0, which becomes "2025-12". Text that is no valid month comes back
// unchanged.
std::string previous_month(const std::string& month) {
  if (!valid_month(month)) return month;
  int year = std::stoi(month.substr(0, 4));
  int m = std::stoi(month.substr(5, 2)) - 1;
  if (m == 0) {
    m = 12;
    --year;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d", year, m);
  return buf;
}

std::string next_month(const std::string& month) {
  if (!valid_month(month)) return month;
  int year = std::stoi(month.substr(0, 4));
  int m = std::stoi(month.substr(5, 2)) + 1;
  if (m == 13) {
    m = 1;
    ++year;
  }
  // The zero padding keeps months comparable as text, as keep_around needs: "2026-12" becomes
  // "2027-01".
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d", year, m);
  return buf;
}

}  // namespace rb::league
