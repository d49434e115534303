#include "league/exchange.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "door/calendar.h"
#include "door/errors.h"
#include "door/numbers.h"
#include "league/bulletin_age.h"
#include "league/hub.h"
#include "league/names.h"
#include "league/page.h"
#include "league/roster_packet.h"
#include "league/status.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "records/record_files.h"
#include "records/records.h"

namespace rb::league {

namespace {

std::string read_shared(Session& s, const std::string& name) {
  return with_retry(s, [&] {
    File f = File::open(name, Access::Read, node_share(s, Share::Shared));
    return f.read_all();
  });
}

std::optional<ChampionRecord> champions(Session& s) {
  const std::string chp = s.file_name(".CHP");
  if (!file_exists(chp)) return std::nullopt;
  const std::string b = read_shared(s, chp);
  if (b.size() < kChampionRecordSize) return std::nullopt;
  return ChampionRecord::decode(b);
}

bool ends_with_rbl(const std::string& name) {
  return name.size() > 4 && upper(name.substr(name.size() - 4)) == ".RBL";
}

bool exists_here(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// "yyyy-mm-dd hh:mm:ss" of the board's clock.
std::string now_text(Clock& clock) {
  const std::string d = clock.date_text();
  return d.substr(6, 4) + "-" + d.substr(0, 2) + "-" + d.substr(3, 2) + " " + clock.time_text();
}

// One entry of Inbound named *.rbl, as found: a packet's bytes, or why it
// is none (a link, a FIFO, a folder or a file too large is never opened or
// followed).
struct Entry {
  std::string name;
  std::string bytes;
  std::string not_packet;  // why, when it is not a packet to read
  bool gone = false;       // taken away meanwhile
};

std::string kind_of(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

Entry read_entry(const std::string& dir, const std::string& name) {
  Entry e;
  e.name = name;
  const std::string path = dir + "/" + name;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    e.gone = true;
    return e;
  }
  if (!S_ISREG(st.st_mode)) {
    e.not_packet = "it is " + kind_of(st.st_mode) + ", not a packet";
    return e;
  }
  // No link is followed and no FIFO waited on, even if one took the
  // file's place since.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) e.gone = true;
    else e.not_packet = std::string("it cannot be opened: ") + std::strerror(errno);
    return e;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    e.not_packet = "it is " + kind_of(st.st_mode) + ", not a packet";
  } else if (static_cast<size_t>(st.st_size) > kMaxPacketBytes) {
    e.not_packet = "larger than the largest packet";
    e.bytes = "size " + std::to_string(st.st_size) + " " + name;
  } else {
    char buf[8192];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        e.not_packet = std::string("it cannot be read: ") + std::strerror(errno);
        break;
      }
      e.bytes.append(buf, static_cast<size_t>(n));
      if (e.bytes.size() > kMaxPacketBytes) {
        e.not_packet = "larger than the largest packet";
        break;
      }
    }
  }
  ::close(fd);
  return e;
}

// Every *.rbl entry directly in the folder, by name.
std::vector<Entry> entries_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) throw LeagueError("the Inbound folder " + dir + " cannot be read: " + std::strerror(errno));
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name[0] == '.' || !ends_with_rbl(name)) continue;
    names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  std::vector<Entry> out;
  for (const std::string& n : names) {
    Entry e = read_entry(dir, n);
    if (!e.gone) out.push_back(std::move(e));
  }
  return out;
}

// Moves a refused packet (or whatever stands under its name: a link is
// moved, not followed) aside under a name not yet used in bad/.
void set_aside(Session& s, const Settings& st, const std::string& name, const std::string& why) {
  const std::string bad = st.inbound + "/bad";
  make_dir(bad);
  std::string to = bad + "/" + name;
  for (int i = 1; exists_here(to); ++i) to = bad + "/" + name + "." + std::to_string(i);
  if (::rename((st.inbound + "/" + name).c_str(), to.c_str()) != 0)
    throw LeagueError(name + " cannot be moved to " + bad + ": " + std::strerror(errno));
  File log = File::open(bad + "/REFUSED.LOG", Access::Append, Share::Plain);
  log.append(s.clock.date_text() + " " + s.clock.time_text() + " " + for_raw_screen(clean_text(name)) + ": " + why + "\n");
}

void refuse_into(Session& s, const Settings& st, Table& t, Intake& in, const Entry& e, const std::string& why) {
  const std::string d = packet_digest(e.not_packet.empty() ? e.bytes : e.not_packet + " " + e.name + " " + e.bytes);
  const bool news = !t.was_refused(d);
  // The name came with the mail: no control byte of it reaches a terminal.
  in.refusals.push_back({for_raw_screen(clean_text(e.name)), why, news});
  // For STATUS: the same bad packet again is the same refusal.
  if (news) t.note_refusal(refused_board(e.name, e.not_packet.empty() ? e.bytes : ""), now_text(s.clock), clean_text(why));
  t.remember_refused(d);
  set_aside(s, st, e.name, why);
}

void append_log(Session& s, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  File log = File::open(kLogFile, Access::Append, Share::Plain);
  for (const std::string& l : lines) log.append(s.clock.date_text() + " " + s.clock.time_text() + " " + l + "\n");
}

}  // namespace

std::string month_of_date(const std::string& mmddyyyy) {
  return mmddyyyy.substr(6, 4) + "-" + mmddyyyy.substr(0, 2);
}

std::string board_month(Session& s) {
  const auto c = champions(s);
  const std::string date = c ? c->last_champ_date : s.clock.date_text();
  const std::string month = date.size() >= 10 ? month_of_date(date) : std::string();
  return valid_month(month) ? month : month_of_date(s.clock.date_text());
}

std::vector<Standing> board_standings(Session& s) {
  std::string players = s.file_name(".DAT");
  // During a rollover the closing month's players wait under .OLD.
  if (!file_exists(players) && file_exists(s.file_name(".OLD"))) players = s.file_name(".OLD");
  if (!file_exists(players)) return {};
  const std::string image = read_shared(s, players);
  const auto c = champions(s);
  std::vector<Standing> out;
  for (uint32_t i : standings_order(image)) {
    const PlayerRecord p = PlayerRecord::decode(std::string_view(image).substr(i * kPlayerRecordSize));
    const int64_t score = std::min(fixed_to_dollars(p.month_score), kMaxScore);
    if (score <= 0) break;  // the rest score no more
    Standing st;
    st.name = upper(clean_text(p.player_name)).substr(0, kMaxPlayerName);
    if (st.name.empty()) continue;
    st.score = score;
    st.loans = p.loans;
    st.days_played = std::clamp<int>(p.days_played, 0, 31);
    int won = 0;
    if (c)
      for (size_t d = 1; d <= 31; ++d) won += is_day_champion(*c, d, static_cast<RecordNumber>(i + 1), p);
    st.days_won = won;
    out.push_back(std::move(st));
    if (out.size() == kMaxPlayers) break;
  }
  return out;
}

int64_t next_sequence(Clock& clock, int64_t last) {
  const std::string date = clock.date_text();
  const int64_t ymd = date_year(date) * 10000LL + date_month(date) * 100LL + date_day(date);
  const int64_t from_clock = ymd * 100000 + static_cast<int64_t>(clock.time_of_day());
  return std::max(last + 1, from_clock);
}

std::string export_packet(Session& s, const Settings& st, const KeyPair& key, Table& t,
                          const std::string& month, const std::vector<Standing>& players) {
  Packet p;
  p.board = st.board_id;
  p.league = st.league;
  p.month = month;
  p.sequence = next_sequence(s.clock, t.sent);
  p.players = players;
  const std::string bytes = encode_packet(p, key);
  const std::string name = p.board + "-" + std::to_string(p.sequence) + ".rbl";
  send_out(st, name, bytes);
  t.sent = p.sequence;
  t.put(month, p.board, BoardStandings{p.sequence, players});
  // Coming back through a hub, it is known for what it is.
  t.remember_taken(packet_digest(bytes));
  t.seen[p.board] = Seen{month, p.sequence, players.size(), now_text(s.clock)};
  return name;
}

namespace {

// The roster version a board holds: the table's, or the one its roster file
// names (so a table built again takes no older roster).
int64_t held_roster_version(const Settings& st, const Table& t) {
  int64_t v = t.roster_version;
  if (file_exists(st.roster)) {
    try {
      v = std::max(v, roster_file_version(read_file(st.roster)));
    } catch (const RuntimeError&) {
    }
  }
  return v;
}

}  // namespace

void take_rosters(Session& s, const Settings& st, Roster& roster, Table& t, Intake& in) {
  struct Good {
    Entry entry;
    RosterPacket packet;
  };
  std::vector<Good> good;
  const int64_t held = held_roster_version(st, t);
  for (Entry& e : entries_in(st.inbound)) {
    if (!e.not_packet.empty() || !is_roster_packet(e.bytes)) continue;
    const RosterParseResult r = parse_roster_packet(e.bytes);
    if (!r.ok) {
      refuse_into(s, st, t, in, e, r.why);
    } else if (!st.coordinator) {
      refuse_into(s, st, t, in, e, "a roster, but RATLBONE.LGE names no Coordinator");
    } else if (!verify(*st.coordinator, r.ok->body, r.ok->signature)) {
      refuse_into(s, st, t, in, e, "the roster's signature does not match the coordinator's key");
    } else if (r.ok->packet.league != st.league) {
      refuse_into(s, st, t, in, e, "a roster of league " + std::to_string(r.ok->packet.league));
    } else if (r.ok->packet.version == held) {
      in.done.push_back(e.name);  // this board holds it already: a re-send, or its own come back
    } else if (r.ok->packet.version < held) {
      refuse_into(s, st, t, in, e,
                  "roster version " + std::to_string(r.ok->packet.version) + " is older than " + std::to_string(held));
    } else {
      std::string text;
      for (const std::string& l : r.ok->packet.lines) text += l + "\n";
      try {
        parse_roster(text);
        good.push_back({std::move(e), r.ok->packet});
      } catch (const LeagueError& err) {
        refuse_into(s, st, t, in, e, err.what());
      }
    }
  }
  if (good.empty()) return;
  std::sort(good.begin(), good.end(), [](const Good& a, const Good& b) { return a.packet.version < b.packet.version; });
  // Only the newest counts; the ones before it are done with too.
  for (const Good& g : good) in.done.push_back(g.entry.name);
  const Good& newest = good.back();
  // Passed on before the roster file holds it: a kill between the two sends
  // it again, never not at all.
  pass_on(st, newest.entry.name, newest.entry.bytes);
  if (st.hub) sync_outbound(st);
  const std::string text = roster_file_text(newest.packet);
  const Roster taken = parse_roster(text);
  // Logged before the roster file is replaced: a run killed between the two
  // takes it again and logs it twice, never not at all.
  append_log(s, {"roster version " + std::to_string(newest.packet.version) + " from the coordinator: " +
                 std::to_string(taken.size()) + " boards"});
  write_file_atomic(st.roster, text);
  roster = taken;
  t.roster_version = newest.packet.version;
}

void import_inbound(Session& s, const Settings& st, const Roster& roster, Table& t, const std::string& month,
                    const KeyPair& key, Intake& in) {
  struct Good {
    Entry entry;
    Packet packet;
    std::string digest;
  };
  std::vector<Good> good;
  const std::string latest = next_month(month);
  for (Entry& e : entries_in(st.inbound)) {
    if (!e.not_packet.empty()) {
      refuse_into(s, st, t, in, e, e.not_packet);
      continue;
    }
    if (is_roster_packet(e.bytes)) continue;  // take_rosters' own
    const std::string d = packet_digest(e.bytes);
    if (t.was_taken(d)) {
      in.done.push_back(e.name);  // a mailer's re-send, or this board's own come back
      continue;
    }
    ParseResult r = parse_packet(e.bytes);
    if (!r.ok) {
      refuse_into(s, st, t, in, e, r.why);
      continue;
    }
    const Packet& p = r.ok->packet;
    const auto who = roster.find(p.board);
    // This board's own, come back older than the table remembers: one that
    // claims a sequence it never sent was not made here and is refused below.
    if (p.board == st.board_id && p.sequence <= t.sent && verify(key.public_key, r.ok->body, r.ok->signature)) {
      in.done.push_back(e.name);
    } else if (who == roster.end()) {
      refuse_into(s, st, t, in, e, "board " + p.board + " is not on the roster");
    } else if (!verify(who->second.key, r.ok->body, r.ok->signature)) {
      refuse_into(s, st, t, in, e, "the signature does not match board " + p.board + "'s key");
    } else if (p.league != st.league) {
      refuse_into(s, st, t, in, e, "it belongs to league " + std::to_string(p.league));
    } else if (p.board == st.board_id) {
      refuse_into(s, st, t, in, e, "it comes from this board");
    } else if (p.month > latest) {
      refuse_into(s, st, t, in, e, "its month " + p.month + " is past " + latest + ": that board's clock runs ahead");
    } else {
      good.push_back({std::move(e), std::move(r.ok->packet), d});
    }
  }

  // Oldest first per board: a month's final packet and the next month's
  // first may arrive together.
  std::stable_sort(good.begin(), good.end(), [](const Good& a, const Good& b) {
    return a.packet.board != b.packet.board ? a.packet.board < b.packet.board
                                            : a.packet.sequence < b.packet.sequence;
  });
  for (Good& g : good) {
    const Packet& p = g.packet;
    const auto last = t.taken.find(p.board);
    if (t.was_taken(g.digest)) {  // two copies in one run
      in.done.push_back(g.entry.name);
      continue;
    }
    if (last != t.taken.end() && p.sequence <= last->second) {
      refuse_into(s, st, t, in, g.entry,
                  "sequence " + std::to_string(p.sequence) + " is not newer than " + std::to_string(last->second));
      continue;
    }
    // A hub passes it on unchanged, still signed by its maker, before the
    // table says it was taken: a kill between the two sends it again, never
    // not at all.
    pass_on(st, g.entry.name, g.entry.bytes);
    t.taken[p.board] = p.sequence;
    t.put(p.month, p.board, BoardStandings{p.sequence, p.players});
    t.remember_taken(g.digest);
    t.seen[p.board] = Seen{p.month, p.sequence, p.players.size(), now_text(s.clock)};
    in.done.push_back(g.entry.name);
  }
}

void finish_intake(const Settings& st, const Intake& in) {
  for (const std::string& name : in.done) ::unlink((st.inbound + "/" + name).c_str());
}

Table as_shown(Session& s, const Settings& st, Table t, const std::string& month) {
  BoardStandings& mine = t.months[month][st.board_id];
  mine.players = board_standings(s);
  return t;
}

bool Exchange::news() const {
  return !table_note.empty() ||
         std::any_of(refusals.begin(), refusals.end(), [](const Refusal& r) { return r.news; });
}

namespace {

// The roster file. Only the coordinator may have none yet (it makes the
// first); any other board without one is told to ask for it.
Roster roster_or_none(const Settings& st) { return st.coordinator ? roster_if_any(st) : load_roster(st); }

void catch_up_bulletins(Session& s, const Settings& st, const Roster& roster, const std::string& month) {
  // Nothing to show yet on a board still waiting for its first roster.
  if (roster.empty()) return;
  TableLock lock;
  if (bulletins_behind(s))
    write_league_bulletins(s, as_shown(s, st, read_table_quietly(), month), roster, league_title(st, true), month);
}

void check_own_key(const Settings& st, const Roster& roster, const KeyPair& key) {
  if (roster.empty() && !file_exists(st.roster)) throw LeagueError(kNoRoster);
  // Packets the other boards cannot check would all be refused there.
  const auto me = roster.find(st.board_id);
  if (me == roster.end()) throw LeagueError("board " + st.board_id + " is not on the roster");
  if (me->second.key != key.public_key)
    throw LeagueError("the roster's key for " + st.board_id + " is not this board's key (" + to_hex(key.public_key) +
                      ")");
}

}  // namespace

Exchange run_exchange(Session& s, bool import) {
  Exchange x;
  x.settings = load_settings();
  x.roster = roster_or_none(x.settings);
  const std::string month = board_month(s);
  // A run killed between the table and its bulletins left them behind: they
  // catch up first, whatever stops this run later (a key not yet on the
  // roster, a missing Outbound).
  catch_up_bulletins(s, x.settings, x.roster, month);
  const KeyPair key = load_key();
  {
    TableLock lock;
    x.table = read_table_or_set_aside(x.table_note);
    Intake in;
    // The maintenance's exchange has nobody to tell: the log keeps it too,
    // at once, for the next run finds no damaged table to tell of.
    if (!x.table_note.empty()) append_log(s, {x.table_note});
    // A new roster first: it may bring this board's new key, or the key
    // another board now signs with.
    if (import) take_rosters(s, x.settings, x.roster, x.table, in);
    try {
      check_own_key(x.settings, x.roster, key);
    } catch (const LeagueError&) {
      write_table(x.table);
      write_league_bulletins(s, as_shown(s, x.settings, x.table, month), x.roster, league_title(x.settings, true),
                             month);
      finish_intake(x.settings, in);
      append_log(s, in.log);
      throw;
    }
    export_packet(s, x.settings, key, x.table, month, board_standings(s));
    // A board back from weeks off the air meets the others' months before
    // its first caller rolls its own over: by its clock they are not ahead.
    const std::string newest = std::max(month, month_of_date(s.clock.date_text()));
    if (import) import_inbound(s, x.settings, x.roster, x.table, newest, key, in);
    x.table.keep_around(month, newest);
    // Every copy sent out or passed on is on disk before the table that
    // says so, and the packets leave Inbound only after that.
    sync_outbound(x.settings);
    write_table(x.table);
    finish_intake(x.settings, in);
    append_log(s, in.log);
    x.refusals = std::move(in.refusals);
  }
  const Table shown = as_shown(s, x.settings, x.table, month);
  write_league_bulletins(s, shown, x.roster, league_title(x.settings, true), month);
  return x;
}

void send_roster(Session& s, const std::string& file) {
  const Settings st = load_settings();
  if (!st.coordinator) throw LeagueError(std::string(kSettingsFile) + " names no Coordinator");
  const KeyPair key = load_key();
  if (key.public_key != *st.coordinator)
    throw LeagueError("this board's key is not the coordinator's key (" + to_hex(key.public_key) + ")");
  std::string text;
  try {
    text = read_file(file);
  } catch (const RuntimeError&) {
    throw LeagueError("the roster " + file + " cannot be read");
  }
  const Roster checked = parse_roster(text);  // refused here rather than on every board
  TableLock lock;
  std::string note;
  Table t = read_table_or_set_aside(note);
  if (!note.empty()) std::cerr << "ratlbone: league: " << note << std::endl;
  RosterPacket p;
  p.league = st.league;
  p.version = next_sequence(s.clock, held_roster_version(st, t));
  p.lines = split_lines(text);
  while (!p.lines.empty() && trim(p.lines.back()).empty()) p.lines.pop_back();
  if (p.lines.size() > kMaxRosterLines) throw LeagueError("the roster has more than 2000 lines");
  for (std::string& l : p.lines)
    for (char c : l)
      if ((static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127)
        throw LeagueError("the roster " + file + " holds a control character");
  const std::string bytes = encode_roster_packet(p, key);
  send_out(st, roster_packet_name(p.version), bytes);
  sync_outbound(st);
  // The coordinator's own board holds it too.
  write_file_atomic(st.roster, roster_file_text(p));
  t.roster_version = p.version;
  write_table(t);
  append_log(s, {"roster version " + std::to_string(p.version) + " sent: " + std::to_string(checked.size()) + " boards"});
  std::cout << "roster version " << p.version << ": " << checked.size() << " boards, in "
            << roster_packet_name(p.version) << std::endl;
}

namespace {

// The words after LEAGUE on the command line, as typed (a file name keeps
// its case).
std::vector<std::string> league_words(const std::string& tail) {
  std::vector<std::string> words;
  std::string w;
  for (char c : tail + " ") {
    if (c != ' ' && c != '\t') {
      w += c;
    } else if (!w.empty()) {
      words.push_back(w);
      w.clear();
    }
  }
  const auto at = std::find_if(words.begin(), words.end(), [](const std::string& x) { return upper(x) == "LEAGUE"; });
  return at == words.end() ? words : std::vector<std::string>(at + 1, words.end());
}

}  // namespace

int league_command(Session& s) {
  const std::vector<std::string> words = league_words(s.command_tail);
  const std::string what = words.empty() ? std::string() : upper(words[0]);
  try {
    if (what == "KEY") {
      const KeyPair k = make_or_load_key();
      std::cout << to_hex(k.public_key) << std::endl;
      return 0;
    }
    if (!league_on()) {
      std::cerr << "ratlbone: " << kSettingsFile << " is missing: this board is in no league" << std::endl;
      return 2;
    }
    if (what == "STATUS") {
      std::cout << league_status(s) << std::flush;
      return 0;
    }
    if (what == "ROSTER") {
      if (words.size() != 2) {
        std::cerr << "ratlbone: league: ROSTER needs the roster file: ratlbone LEAGUE ROSTER FILE" << std::endl;
        return 2;
      }
      send_roster(s, words[1]);
      return 0;
    }
    const Exchange x = run_exchange(s);
    if (!x.table_note.empty()) std::cerr << "ratlbone: league: " << x.table_note << std::endl;
    for (const Refusal& r : x.refusals)
      std::cerr << "ratlbone: league packet " << r.file << " refused: " << r.why << std::endl;
    return x.news() ? 1 : 0;
  } catch (const LeagueError& e) {
    std::cerr << "ratlbone: league: " << e.what() << std::endl;
  } catch (const RuntimeError& e) {
    // A file that could not be written (a full disk) says so by its name:
    // the code's own words would speak of the caller's line.
    if (!e.file().empty())
      std::cerr << "ratlbone: league: " << e.detail() << std::endl;
    else
      std::cerr << "ratlbone: league: " << error_message(e.code()) << " (" << e.detail() << ")" << std::endl;
  } catch (const ProgramEnd&) {
    // The door's own error report (RATLBONE.ERR) has been made: another
    // node kept the game's files locked past the retries.
    std::cerr << "ratlbone: league: the game's files stayed locked; see RATLBONE.ERR" << std::endl;
  }
  return 2;
}

}  // namespace rb::league
