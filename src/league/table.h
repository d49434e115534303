#pragma once
// RATLBONE.LGT, the league table: per month, each board's latest standings
// (the newest two months are kept: this one and the one before, for the
// champion line), the last sequence taken from every board, this board's last
// sequence sent, and the packets refused so far (so a refusal is news once).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "league/packet.h"

namespace rb::league {

inline constexpr const char* kTableFile = "RATLBONE.LGT";
inline constexpr const char* kTableLock = "RATLBONE.LGK";
constexpr size_t kMaxRefused = 500;

struct BoardStandings {
  int64_t sequence = 0;
  std::vector<Standing> players;
  bool operator==(const BoardStandings&) const = default;
};

struct Table {
  int64_t sent = 0;                                               // this board's last sequence
  std::map<std::string, int64_t> taken;                           // board -> last sequence taken
  std::vector<std::string> refused;                               // packet digests, oldest first
  std::map<std::string, std::map<std::string, BoardStandings>> months;  // month -> board -> standings

  // Keeps the board's standings for the month, then drops months older than
  // the one before the newest.
  void put(const std::string& month, const std::string& board, BoardStandings b);
  bool was_refused(const std::string& digest) const;
  void remember_refused(const std::string& digest);
  bool operator==(const Table&) const = default;
};

std::string encode_table(const Table& t);
// Raises LeagueError on a damaged table.
Table decode_table(std::string_view text);

// Reads RATLBONE.LGT (an empty table when there is none).
Table read_table(const std::string& path = kTableFile);
// Replaces it whole (temporary name and rename).
void write_table(const Table& t, const std::string& path = kTableFile);

// Held while an exchange reads, changes and writes the table: one exchange
// at a time across nodes and the sysop's timer.
class TableLock {
 public:
  explicit TableLock(const std::string& path = kTableLock);
  ~TableLock();
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  int fd_ = -1;
};

// One row of the league's standings.
struct LeagueRow {
  std::string board;  // ID
  Standing player;
};
// The month's players across boards: highest score first; equal scores by
// board ID, then in the board's own order. Every board that holds the same
// packets lists the same rows.
std::vector<LeagueRow> league_rows(const Table& t, const std::string& month);

// "yyyy-mm" of the month before.
std::string previous_month(const std::string& month);

}  // namespace rb::league
