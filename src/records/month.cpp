#include "records/month.h"

#include <optional>
#include <string>
#include <vector>

#include "door/calendar.h"
#include "door/errors.h"
#include "door/input.h"
#include "door/screen_library.h"
#include "door/session_end.h"
#include "records/record_files.h"

namespace rb {

namespace {

constexpr std::string_view kLockLine = "Temp File For Multi-Node Maintenance.\r\n";
constexpr int kLockWaits = 15;
// The closed month's player file, kept until the next rollover.
constexpr std::string_view kClosedMonthExt = ".LMP";

// Months in order: two dates' months compared across the year's end.
int month_index(std::string_view date) { return date_year(date) * 12 + date_month(date) - 1; }

ChampionRecord read_champions(Session& s, Share multi) {
  return with_retry(s, [&] {
    File f = File::open(s.file_name(".CHP"), Access::ReadWrite, node_share(s, multi));
    return ChampionRecord::decode(f.read_at(0, kChampionRecordSize));
  });
}

void clear_day_champions(ChampionRecord& c) {
  for (size_t d = 1; d <= 31; ++d) {
    c.day_champ_recno[d] = 0;
    c.day_champ_name[d] = fixed_text("Nobody Yet", 30);
    c.day_champ_score[d] = 0;
  }
}

// The maintenance lock: RATLBONE.TMP, created exclusively and held with an
// exclusive lock while this node works. A file whose lock can be had was left
// by a node that stopped during maintenance, and is taken over.
class MaintenanceLock {
 public:
  explicit MaintenanceLock(Session& s) : s_(s), name_(s.file_name(".TMP")) {}
  ~MaintenanceLock() { release(); }
  MaintenanceLock(const MaintenanceLock&) = delete;
  MaintenanceLock& operator=(const MaintenanceLock&) = delete;

  // One attempt; false while another node holds it.
  bool try_take() {
    File f;
    try {
      f = File::create_new(name_);
    } catch (const RuntimeError& e) {
      if (e.code() != kPermissionDenied) throw;
      return take_over_stale();  // there already: held, or left by a node that stopped
    }
    // The file is this node's until its line is written: whatever stops it
    // before then removes it, since an empty lock file is never stale and
    // would stop every later session for good.
    try {
      // Between the create and the lock a waiting node may hold the lock for
      // the moment it takes to look at the file; it lets go at once because
      // the line is not written yet. One that does not is left with the
      // file, and the next attempt starts afresh.
      for (int i = 0; !f.try_lock_exclusive(); ++i) {
        if (i == 200) {
          f.close();
          remove_file(name_);
          return false;
        }
        s_.clock.wait({}, 0.005);
      }
      f.write_at(0, kLockLine);  // a full disk refuses it
    } catch (const RuntimeError&) {
      f.close();
      try {
        remove_file(name_);
      } catch (const RuntimeError&) {  // the first failure is the one to report
      }
      throw;
    }
    file_ = std::move(f);
    return true;
  }

  void release() {
    if (!file_.is_open()) return;
    // Removed while still locked, so no waiting node mistakes it for stale.
    try {
      remove_file(name_);
    } catch (const RuntimeError&) {
    }
    file_.close();
  }

 private:
  bool take_over_stale() {
    File f;
    try {
      // Opened for writing without creating it, its lock taken with the open.
      f = File::open(name_, Access::Read, Share::Exclusive);
    } catch (const RuntimeError& e) {
      // Gone (its owner finished) or still held: try again after the wait.
      if (e.code() == kFileNotFound || e.code() == kPermissionDenied) return false;
      throw;
    }
    // The lock was free. It is stale only when this is still the file under
    // the name (not one removed by its owner a moment ago) and its owner got
    // as far as writing the line.
    if (!f.is_named(name_)) return false;
    if (f.read_some(0, kLockLine.size()) != kLockLine) return false;
    file_ = std::move(f);
    return true;
  }

  Session& s_;
  std::string name_;
  File file_;
};

// What a waiting node sees of the node that holds the lock: which lock
// file it is (a node that takes over a stale one, or the next holder, is
// another) and whether it let go within the wait.
struct HolderSeen {
  bool gone = false;     // no lock file, or its holder let go
  uint64_t holder = 0;   // the lock file's identity while it is held
};

// Waits up to `seconds` on the lock file's holder, woken the moment it lets
// go. A file still without its line is one being made this moment: looked at
// again after a few milliseconds, never held meanwhile, so its maker can lock it.
HolderSeen watch_holder(Session& s, const std::string& name, double seconds) {
  HolderSeen seen;
  File f;
  try {
    f = File::open(name, Access::Read, Share::Plain);
  } catch (const RuntimeError& e) {
    if (e.code() != kFileNotFound) throw;
    seen.gone = true;
    return seen;
  }
  seen.holder = f.identity();
  if (!s.clock.wait_lock(f, false, seconds)) return seen;
  const bool whole = f.read_some(0, kLockLine.size()) == kLockLine;
  const bool named = f.is_named(name);
  f.close();
  if (!whole && named) {
    s.clock.wait({}, 0.005);
    return seen;
  }
  seen.gone = true;
  return seen;
}

// The champions, when the champion file records the day's maintenance: a
// quick shared read.
std::optional<ChampionRecord> day_recorded(Session& s, int16_t today) {
  if (!file_exists(s.file_name(".CHP"))) return std::nullopt;
  ChampionRecord c = read_champions(s, Share::Shared);
  if (c.maint_day != today) return std::nullopt;
  return c;
}

// Takes the lock, or finds the day's maintenance done by the node that held
// it and returns the champions it left. A node that waits sleeps in the lock
// itself and wakes the moment the holder lets go. It waits 15 seconds in
// which the same holder keeps the lock, then ends the session with reason 99.
std::optional<ChampionRecord> take_lock_or_find_done(Session& s, MaintenanceLock& lock,
                                                     int16_t today) {
  const std::string name = s.file_name(".TMP");
  uint64_t holder = 0;
  double held_since = 0;
  for (;;) {
    if (lock.try_take()) return std::nullopt;
    const double now = s.clock.steady();
    const double waited = holder ? now - held_since : 0;
    if (waited >= kLockWaits) end_session(s, 99);
    // Keys are not read meanwhile, and a caller who hangs up only leaves with
    // the reason the wait leads to.
    const HolderSeen seen = watch_holder(s, name, std::min(1.0, kLockWaits - waited));
    if (seen.gone) {
      holder = 0;
      if (std::optional<ChampionRecord> c = day_recorded(s, today)) return c;
    } else if (seen.holder != holder) {
      holder = seen.holder;
      held_since = now;
    }
  }
}

ChampionRecord first_run(Session& s, int16_t today) {
  remove_file(s.file_name(".DAT"));
  remove_file(s.file_name(".OLD"));
  remove_file(s.file_name(kClosedMonthExt));
  const std::string date = s.clock.date_text();
  ChampionRecord c;
  c.last_champ_name = fixed_text("No Champ", 30);
  c.last_champ_date = fixed_text(date.substr(0, 2) + "-01-" + date.substr(6, 4), 10);
  c.best_champ_name = fixed_text("Nobody", 30);
  c.best_champ_date = fixed_text(date, 10);
  clear_day_champions(c);
  c.maint_day = today;
  // The file appears whole: a node that finds it reads a complete record.
  const std::string bytes = c.encode();
  with_retry(s, [&] { write_file_atomic(s.file_name(".CHP"), bytes); });
  return c;
}

// The day numbers on which record i (from 0), holding `p`, was the day's
// champion.
std::string days_won(const ChampionRecord& c, size_t i, const PlayerRecord& p) {
  std::string won;
  for (int d = 1; d <= 31; ++d) {
    if (is_day_champion(c, static_cast<size_t>(d), static_cast<RecordNumber>(i + 1), p)) {
      won += static_cast<char>('0' + d / 10);
      won += static_cast<char>('0' + d % 10);
    }
  }
  return fixed_text(won, 62);
}

// RATLBONE.RES for a closed month's players: one record for each player
// with a score above 0, in player file order; `won(i, p)` gives the days of
// record i, holding `p`.
template <class Won>
std::string month_results(std::string_view image, Won won) {
  std::string results;
  const size_t count = whole_records(image, kPlayerRecordSize);
  for (size_t i = 0; i < count; ++i) {
    const PlayerRecord p = PlayerRecord::decode(image.substr(i * kPlayerRecordSize, kPlayerRecordSize));
    if (p.month_score <= 0) continue;
    ResultRecord r;
    r.name = p.player_name;
    r.score = p.month_score;
    r.days_won = won(i, p);
    r.days_played = p.days_played;
    r.wins = p.month_wins;
    r.free_hands = p.free_hands;
    results += r.encode();
  }
  return results;
}

// Last month's champion from its players: the first of the top scores (the
// player created earliest), and the all-time champion when above it. A month
// nobody played leaves "No Champ" with nothing, not a blank name.
void crown_last_champion(ChampionRecord& c, std::string_view image, const std::string& date) {
  std::optional<size_t> top;
  const size_t count = whole_records(image, kPlayerRecordSize);
  for (size_t i = 0; i < count; ++i)
    if (!top || month_score_at(image, i) > month_score_at(image, *top)) top = i;
  std::string champ_name = fixed_text("No Champ", 30);
  int64_t champ_score = 0;
  if (top) {
    champ_name = std::string(image.substr(*top * kPlayerRecordSize, 30));
    champ_score = month_score_at(image, *top);
  }
  c.last_champ_name = champ_name;
  c.last_champ_score = champ_score;
  if (champ_score > c.best_champ_score) {
    c.best_champ_name = champ_name;
    c.best_champ_score = champ_score;
    c.best_champ_date = fixed_text(date, 10);
  }
}

// The results of the closing month, its champion, and the new month's empty
// player file. The closing month's players are set aside as RATLBONE.OLD until
// the new champion file is written, so a rollover that dies part way leaves
// them for the next session to close the month again with the same results.
ChampionRecord month_rollover(Session& s, int16_t today) {
  const std::string date = s.clock.date_text();
  if (s.league_before_rollover) s.league_before_rollover(s);
  show_screen(s, 34, -1);
  const std::string set_aside = s.file_name(".OLD");
  const bool resumed = !file_exists(s.file_name(".DAT")) && file_exists(set_aside);
  const std::string players = resumed ? set_aside : s.file_name(".DAT");

  // The results file needs no lock: only a rollover writes it, and the
  // rollover holds the other two.
  struct Files {
    File dat, chp;
  };
  Files f = with_retry(s, [&] {
    const Share ex = node_share(s, Share::Exclusive);
    Files opened;
    opened.dat = File::open(players, Access::ReadWrite, ex);
    opened.chp = File::open(s.file_name(".CHP"), Access::ReadWrite, ex);
    return opened;
  });
  const std::string image = f.dat.read_all();
  ChampionRecord c = ChampionRecord::decode(f.chp.read_at(0, kChampionRecordSize));

  // The results replace the last month's in one step, so a disk too full
  // for them leaves the old file whole and the month still open.
  write_file_atomic(s.file_name(".RES"), month_results(image, [&](size_t i, const PlayerRecord& p) {
                      return days_won(c, i, p);
                    }));
  crown_last_champion(c, image, date);
  c.last_champ_date = fixed_text(date, 10);
  clear_day_champions(c);
  c.maint_day = today;

  // The closed month's player file leaves its name before the champion file
  // says the month has begun: a node that reads the new champion file and
  // goes on to load its player must not find the old file still there.
  if (!resumed) rename_file(s.file_name(".DAT"), set_aside);
  remove_file(s.file_name(".HND"));
  f.chp.write_at(0, c.encode());
  // The closed month's players stay, for a session of that month still
  // playing on another node: when it ends it counts in the month it began
  // in. Renamed while the champion file is still held, so a session that
  // finds the month closed and waits for that file finds these players.
  rename_file(set_aside, s.file_name(kClosedMonthExt));
  return c;
}

// The day's maintenance proper, once the lock is held on a multi-node
// system. The champion file is read again here: a node that waited finds
// the work done by the node before it and does not close the month twice.
// When the month has ended, the day is recorded only with the new month's
// champions: other nodes take a recorded day as the sign that the
// maintenance is done and go on to load their players, which must not land
// in the player file that is about to be closed.
ChampionRecord daily_maintenance(Session& s, int16_t today) {
  const std::string date = s.clock.date_text();
  bool done = false, new_month = false;
  ChampionRecord champs;
  with_retry(s, [&] {
    File f = File::open(s.file_name(".CHP"), Access::ReadWrite, node_share(s, Share::Exclusive));
    ChampionRecord c = ChampionRecord::decode(f.read_at(0, kChampionRecordSize));
    // A node whose clock is behind the node that recorded the day changes
    // nothing: not a month another node has closed (it would close the new
    // month with nothing in it), nor the day back to its own.
    const bool behind =
        month_closed_under(date, c.last_champ_date) ||
        (month_index(date) == month_index(c.last_champ_date) && today < c.maint_day);
    done = c.maint_day == today || behind;
    new_month = !done && date_month(date) != date_month(c.last_champ_date);
    if (!done && !new_month) {
      c.maint_day = today;
      f.write_at(0, c.encode());
    }
    champs = c;
  });
  if (done) return champs;
  if (new_month) {
    champs = month_rollover(s, today);
  } else {
    // The month is recorded: a set-aside player file is what a rollover that
    // stopped after writing the champion file left behind, the closed
    // month's players, kept as a finished rollover keeps them.
    if (file_exists(s.file_name(".OLD"))) rename_file(s.file_name(".OLD"), s.file_name(kClosedMonthExt));
  }
  // A single node clears away a lock file of a multi-node set-up; on a
  // multi-node system the lock itself removes it.
  if (s.cfg.multi_node == 0) remove_file(s.file_name(".TMP"));
  if (s.league_after_maintenance) s.league_after_maintenance(s);
  return champs;
}

}  // namespace

ChampionRecord month_maintenance(Session& s, int16_t today) {
  const std::string chp = s.file_name(".CHP");

  if (s.cfg.multi_node == 0) {
    if (!file_exists(chp)) return first_run(s, today);
    ChampionRecord champs = read_champions(s, Share::Shared);
    if (champs.maint_day == today) return champs;
    return daily_maintenance(s, today);
  }

  if (file_exists(chp)) {
    ChampionRecord champs = read_champions(s, Share::Shared);
    if (champs.maint_day == today) return champs;
  }
  MaintenanceLock lock(s);
  // A node that waited finds the work done and goes on at once.
  if (std::optional<ChampionRecord> c = take_lock_or_find_done(s, lock, today)) return *c;
  // The first run, too, happens under the lock, and a node that waited finds
  // the champion file the first node made.
  if (!file_exists(chp)) return first_run(s, today);
  return daily_maintenance(s, today);
}

bool count_in_closed_month(Session& s, const PlayerRecord& p, RecordNumber recno, std::string_view month_began) {
  if (recno < 1 || month_began.empty()) return true;
  const std::string date = s.clock.date_text();
  const std::string closed = s.file_name(kClosedMonthExt);
  // The champion file first, as the rollover holds it until it is done.
  File chp = open_locked(s, s.file_name(".CHP"), Access::ReadWrite, node_share(s, Share::Exclusive));
  ChampionRecord c = ChampionRecord::decode(chp.read_at(0, kChampionRecordSize));
  if (month_index(c.last_champ_date) != month_index(month_began) + 1 || !file_exists(closed)) return false;
  File old = open_locked(s, closed, Access::ReadWrite, node_share(s, Share::Exclusive));
  std::string image = old.read_all();
  const size_t count = whole_records(image, kPlayerRecordSize);
  const size_t at = static_cast<size_t>(recno - 1);
  if (at >= count) return false;

  // The results as they stand belong, one by one, to the players who scored:
  // their days won (no longer in the champion file) are taken from there.
  std::string res;
  try {
    res = read_file(s.file_name(".RES"));
  } catch (const RuntimeError& e) {
    if (e.code() != kFileNotFound) throw;
  }
  std::vector<std::string> won(count, fixed_text("", 62));
  for (size_t i = 0, k = 0; i < count && (k + 1) * kResultRecordSize <= res.size(); ++i) {
    if (month_score_at(image, i) <= 0) continue;
    const ResultRecord r = ResultRecord::decode(std::string_view(res).substr(k++ * kResultRecordSize, kResultRecordSize));
    if (r.name == image.substr(i * kPlayerRecordSize, 30)) won[i] = r.days_won;
  }

  const std::string bytes = p.encode();
  old.write_at(static_cast<int64_t>(at * kPlayerRecordSize), bytes);
  image.replace(at * kPlayerRecordSize, kPlayerRecordSize, bytes);
  write_file_atomic(s.file_name(".RES"), month_results(image, [&](size_t i, const PlayerRecord&) { return won[i]; }));
  crown_last_champion(c, image, date);
  chp.write_at(0, c.encode());
  return true;
}

bool month_closed_under(std::string_view date, std::string_view month_began) {
  return month_index(date) + 1 == month_index(month_began);
}

bool in_month(Session& s, std::string_view month_began, const std::function<void()>& write) {
  if (month_began.empty()) {
    write();
    return true;
  }
  return with_retry(s, [&] {
    File chp;
    try {
      chp = File::open(s.file_name(".CHP"), Access::Read, node_share(s, Share::Shared));
    } catch (const RuntimeError& e) {
      if (e.code() != kFileNotFound) throw;
    }
    if (chp.is_open()) {
      const std::string bytes = chp.read_some(0, kChampionRecordSize);
      if (bytes.size() == kChampionRecordSize &&
          ChampionRecord::decode(bytes).last_champ_date != month_began)
        return false;
    }
    write();
    return true;
  });
}

void update_champions(Session& s, ChampionRecord& champs, const PlayerRecord& p, RecordNumber recno,
                      int16_t t, std::string_view month_began) {
  const std::string chp = s.file_name(".CHP");
  // Without a champion file there is nothing to update; creating one from
  // nothing would look like a new month to the next session.
  if (!file_exists(chp)) return;
  if (t < 1 || t > 31) throw RuntimeError(kOutOfRange, "day slot");
  const std::string date = s.clock.date_text();
  with_retry(s, [&] {
    File f = File::open(chp, Access::ReadWrite, node_share(s, Share::Exclusive));
    ChampionRecord c = ChampionRecord::decode(f.read_at(0, kChampionRecordSize));
    if (!month_began.empty() && c.last_champ_date != month_began) return;
    const int64_t score = p.daily_scores[t];
    bool changed = false;
    if (score > c.day_champ_score[t]) {
      c.day_champ_recno[t] = champion_word(recno);
      c.day_champ_name[t] = p.player_name;
      c.day_champ_score[t] = score;
      changed = true;
    } else if (score == c.day_champ_score[t]) {
      c.day_champ_recno[t] = 0;
      c.day_champ_name[t] = fixed_text("Player's Tied", 30);
      c.day_champ_score[t] = score;
      changed = true;
    }
    if (p.month_score > c.best_champ_score) {
      c.best_champ_name = p.player_name;
      c.best_champ_score = p.month_score;
      c.best_champ_date = fixed_text(date, 10);
      changed = true;
    }
    if (changed) f.write_at(0, c.encode());
    champs = c;
  });
}

}  // namespace rb
