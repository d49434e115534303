#include "records/player_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "door/errors.h"
#include "records/month.h"
#include "records/record_files.h"

namespace rb {

namespace {

// The stored name matches a key (already trimmed and upper-cased) without
// building a string per record: the scan runs over every player.
bool name_matches(std::string_view stored, std::string_view key) {
  std::string_view t = trim_blanks(stored);
  if (t.size() != key.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (ascii_upper(t[i]) != key[i]) return false;
  return true;
}

// Where a caller stands in the player file: the first record with the
// caller's name, and how many whole records the file holds.
struct Search {
  std::optional<size_t> index;
  std::string record;  // the found record's bytes
  size_t count = 0;
};

// A caller's record. The stored name is the caller's name cut to 30, so a
// name longer than that is matched by its first 30 characters too. The file
// is read in blocks of whole records, so a month of many players costs a few
// large reads and no buffer of the whole file.
Search find_player(const File& f, std::string_view user_name) {
  const std::string full = name_key(user_name);
  const std::string cut = name_key(user_name.substr(0, std::min<size_t>(user_name.size(), 30)));
  constexpr size_t kBlockRecords = 112;  // about 64 KB
  Search r;
  r.count = static_cast<size_t>(f.size()) / kPlayerRecordSize;
  for (size_t first = 0; first < r.count; first += kBlockRecords) {
    const size_t want = std::min(kBlockRecords, r.count - first) * kPlayerRecordSize;
    const std::string block = f.read_some(static_cast<int64_t>(first * kPlayerRecordSize), want);
    const size_t got = block.size() / kPlayerRecordSize;
    for (size_t i = 0; i < got; ++i) {
      std::string_view stored = std::string_view(block).substr(i * kPlayerRecordSize, 30);
      if (name_matches(stored, full) || name_matches(stored, cut)) {
        r.index = first + i;
        r.record = block.substr(i * kPlayerRecordSize, kPlayerRecordSize);
        return r;
      }
    }
    if (got * kPlayerRecordSize < want) {  // the file ended early
      r.count = first + got;
      break;
    }
  }
  return r;
}

PlayerRecord new_record(const Session& s, const std::string& date) {
  PlayerRecord p;
  p.player_name = fixed_text(s.d.user_name, 30);
  for (size_t d = 1; d <= 31; ++d) p.hands_allowed[d] = s.cfg.hands_per_day;
  p.last_played = fixed_text(date, 10);
  return p;
}

// The day's allowance for a found or new record. Returns whether the record
// changed in a way that is written at once (the first session of a day).
bool open_day(PlayerRecord& p, size_t t, const std::string& date, int16_t& hands_left) {
  if (p.played_flags[t] != 0) {
    if (p.hands_played[t] == p.hands_allowed[t]) {
      // Kept in memory only; it reaches the file with the next save.
      if (p.last_played != fixed_text(date, 10)) {
        p.extra_days_used = 0;
        p.last_played = fixed_text(date, 10);
      }
      hands_left = 0;
    } else {
      hands_left = -1;
    }
    return false;
  }
  p.days_played = static_cast<int16_t>(p.days_played + 1);
  p.last_played = fixed_text(date, 10);
  p.played_flags[t] = -1;
  p.extra_days_used = 0;
  hands_left = -1;
  return true;
}

// Takes the found record or creates one in the given open file. Record
// numbers are 32-bit, well past any month's players.
LoadedPlayer settle(File& f, const Search& found, const Session& s, size_t t, const std::string& date) {
  LoadedPlayer r;
  bool write = false;
  size_t index;
  if (found.index) {
    index = *found.index;
    r.record = PlayerRecord::decode(found.record);
  } else {
    index = found.count;
    if (index >= static_cast<size_t>(INT32_MAX)) throw RuntimeError(kOutOfRange, "player file full");
    r.record = new_record(s, date);
    r.created = true;
    write = true;
  }
  r.recno = static_cast<RecordNumber>(index + 1);
  if (open_day(r.record, t, date, r.hands_left)) write = true;
  // A new record goes out once, already opened for the day; a partial
  // record left at the end of the file is overwritten.
  if (write) f.write_at(static_cast<int64_t>(index * kPlayerRecordSize), r.record.encode());
  return r;
}

LoadedPlayer find_or_create(Session& s, const std::string& dat, const std::string& date, size_t t,
                            bool multi) {
  // The locks are waited for, not tried again: a crowd of new players
  // appending one after another passes the file on without delay.
  File f = open_locked(s, dat, Access::ReadWrite, node_share(s, Share::Shared));
  Search found = find_player(f, s.d.user_name);
  if (found.index || !multi) return settle(f, found, s, t, date);
  // A new player on a multi-node system: the search is repeated and the
  // record appended under an exclusive lock, so two nodes creating players
  // at once each get a record of their own (and one caller never two).
  f.close();
  File x = open_locked(s, dat, Access::ReadWrite, Share::Exclusive);
  return settle(x, find_player(x, s.d.user_name), s, t, date);
}

}  // namespace

size_t day_slot(int16_t day) {
  if (day < 1 || day > 31) throw RuntimeError(kOutOfRange, "day slot");
  return static_cast<size_t>(day);
}

LoadedPlayer find_or_create_player(Session& s, int16_t day, std::string_view month_began,
                                   std::string_view on) {
  const std::string dat = s.file_name(".DAT");
  const std::string date = on.empty() ? s.clock.date_text() : std::string(on);
  const size_t t = day_slot(day);
  const bool multi = s.cfg.multi_node != 0;

  LoadedPlayer loaded;
  loaded.month_closed = !in_month(s, month_began, [&] { loaded = find_or_create(s, dat, date, t, multi); });
  return loaded;
}

bool write_player(Session& s, RecordNumber recno, const PlayerRecord& p, std::string_view month_began) {
  if (recno < 1) return true;
  const std::string bytes = p.encode();
  const int64_t offset = static_cast<int64_t>(recno - 1) * kPlayerRecordSize;
  return in_month(s, month_began, [&] {
    with_retry(s, [&] {
      File f = File::open(s.file_name(".DAT"), Access::ReadWrite, node_share(s, Share::Shared));
      f.write_at(offset, bytes);
    });
  });
}

}  // namespace rb

