#pragma once
// RATLBONE.LGT, the league table: per month, each board's latest standings
// (the months around the board's own: the one before, for the champion line,
// and the next, for a board that rolled over first), the last sequence taken
// from every board, this board's last sequence sent, the packets made or taken
// (so a mailer's re-send is set aside quietly) and refused so far (so a
// refusal is news once), and what was last heard from each board.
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
constexpr size_t kMaxTook = 2000;

struct BoardStandings {
  int64_t sequence = 0;
  std::vector<Standing> players;
  bool operator==(const BoardStandings&) const = default;
};

// The last packet taken from a board (or sent, for this board).
struct Seen {
  std::string month;
  int64_t sequence = 0;
  size_t players = 0;
  std::string when;  // this board's clock when it came: "yyyy-mm-dd hh:mm:ss"
  bool operator==(const Seen&) const = default;
};

// The packets refused that named a board (by their own Board line, or by
// their file's name when they could not be read): how many this month, and
// the last one's time and reason.
struct Refusals {
  std::string month;  // "yyyy-mm" of the count, by this board's clock
  int64_t count = 0;
  std::string when;  // "yyyy-mm-dd hh:mm:ss"
  std::string why;
  bool operator==(const Refusals&) const = default;
};
// The key of packets that named no board.
inline constexpr const char* kNoBoard = "*";
constexpr size_t kMaxRefusalBoards = 100;

struct Table {
  int64_t sent = 0;                                               // this board's last sequence
  std::map<std::string, int64_t> taken;                           // board -> last sequence taken
  std::vector<std::string> refused;                               // packet digests, oldest first
  std::map<std::string, std::map<std::string, BoardStandings>> months;  // month -> board -> standings
  std::vector<std::string> took;                                  // digests of packets made or taken
  std::map<std::string, Seen> seen;                               // board -> its last packet
  int64_t roster_version = 0;                                     // the coordinator's last roster taken
  std::map<std::string, Refusals> refusals;                       // board (or kNoBoard) -> its refused packets

  void put(const std::string& month, const std::string& board, BoardStandings b);
  // Keeps only the month before `own`, `own` and the one after (after
  // `newest`, the clock's month, when this board has yet to roll over to
  // it): a packet from a board whose clock ran ahead cannot push this
  // board's months out.
  void keep_around(const std::string& own, const std::string& newest = {});
  bool was_refused(const std::string& digest) const;
  void remember_refused(const std::string& digest);
  bool was_taken(const std::string& digest) const;
  void remember_taken(const std::string& digest);
  // One more packet refused from `board` at `when` ("yyyy-mm-dd hh:mm:ss");
  // the count starts again in a new month. Forged packets may name any
  // board: only the boards refused most lately are kept.
  void note_refusal(const std::string& board, const std::string& when, const std::string& why);
  bool operator==(const Table&) const = default;
};

std::string encode_table(const Table& t);
// Raises LeagueError on a damaged table.
Table decode_table(std::string_view text);

// Reads RATLBONE.LGT (an empty table when there is none).
Table read_table(const std::string& path = kTableFile);
// For an exchange: a damaged table is renamed aside (RATLBONE.LGT.bad, .bad.1,
// ...) and an empty one returned, to be built again from what comes in;
// `note` then says so.
Table read_table_or_set_aside(std::string& note, const std::string& path = kTableFile);
// For what callers see: a damaged table reads as an empty one.
Table read_table_quietly(const std::string& path = kTableFile);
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

// "yyyy-mm" of the month before, and of the month after.
std::string previous_month(const std::string& month);
std::string next_month(const std::string& month);

}  // namespace rb::league
