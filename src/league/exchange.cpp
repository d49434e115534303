#include "league/exchange.h"

#include <dirent.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "door/calendar.h"
#include "door/errors.h"
#include "door/numbers.h"
#include "league/page.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "records/record_files.h"
#include "records/records.h"

namespace rb::league {

namespace {

std::string month_of_date(const std::string& mmddyyyy) {
  return mmddyyyy.substr(6, 4) + "-" + mmddyyyy.substr(0, 2);
}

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

void make_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0775) != 0 && errno != EEXIST)
    throw LeagueError(path + " cannot be made: " + std::strerror(errno));
}

bool is_dir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string digest(std::string_view bytes) {
  unsigned char h[16];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  return to_hex(h, sizeof h);
}

// Regular files named *.rbl directly in the folder, by name.
std::vector<std::string> packets_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) throw LeagueError("the Inbound folder " + dir + " cannot be read: " + std::strerror(errno));
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name[0] == '.' || !ends_with_rbl(name)) continue;
    struct stat st {};
    if (::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Moves a refused packet aside under a name not yet used in bad/.
void set_aside(Session& s, const Settings& st, const std::string& name, const std::string& why) {
  const std::string bad = st.inbound + "/bad";
  make_dir(bad);
  std::string to = bad + "/" + name;
  for (int i = 1; ::access(to.c_str(), F_OK) == 0; ++i) to = bad + "/" + name + "." + std::to_string(i);
  if (::rename((st.inbound + "/" + name).c_str(), to.c_str()) != 0)
    throw LeagueError(name + " cannot be moved to " + bad + ": " + std::strerror(errno));
  File log = File::open(bad + "/REFUSED.LOG", Access::Append, Share::Plain);
  log.append(s.clock.date_text() + " " + s.clock.time_text() + " " + clean_text(name) + ": " + why + "\n");
}

}  // namespace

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
      for (int d = 1; d <= 31; ++d) won += c->day_champ_recno[d] == static_cast<int64_t>(i + 1);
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
  for (const std::string& dir : st.outbound) {
    if (!is_dir(dir)) throw LeagueError("the Outbound folder " + dir + " is missing");
    // Written whole in a folder of its own, then renamed in: a mailer that
    // polls meanwhile sends the finished file or nothing.
    const std::string partial = dir + "/.partial";
    make_dir(partial);
    write_file_atomic(partial + "/" + name, bytes);
    rename_file(partial + "/" + name, dir + "/" + name);
  }
  t.sent = p.sequence;
  t.put(month, p.board, BoardStandings{p.sequence, players});
  return name;
}

std::vector<Refusal> import_inbound(Session& s, const Settings& st, const Roster& roster, Table& t) {
  std::vector<Refusal> refusals;
  struct Good {
    std::string name;
    Packet packet;
  };
  std::vector<Good> good;
  auto refuse = [&](const std::string& name, const std::string& bytes, const std::string& why) {
    const std::string d = digest(bytes);
    // The name came with the mail: no control byte of it reaches a terminal.
    refusals.push_back({clean_text(name), why, !t.was_refused(d)});
    t.remember_refused(d);
    set_aside(s, st, name, why);
  };

  for (const std::string& name : packets_in(st.inbound)) {
    const std::string path = st.inbound + "/" + name;
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0) continue;  // gone meanwhile
    if (static_cast<size_t>(sb.st_size) > kMaxPacketBytes) {
      refuse(name, "size " + std::to_string(sb.st_size) + " " + name, "larger than the largest packet");
      continue;
    }
    std::string bytes;
    try {
      bytes = read_file(path);
    } catch (const RuntimeError&) {
      continue;  // taken away meanwhile: nothing to judge
    }
    ParseResult r = parse_packet(bytes);
    if (!r.ok) {
      refuse(name, bytes, r.why);
      continue;
    }
    const Packet& p = r.ok->packet;
    const auto who = roster.find(p.board);
    if (who == roster.end()) {
      refuse(name, bytes, "board " + p.board + " is not on the roster");
    } else if (!verify(who->second.key, r.ok->body, r.ok->signature)) {
      refuse(name, bytes, "the signature does not match board " + p.board + "'s key");
    } else if (p.league != st.league) {
      refuse(name, bytes, "it belongs to league " + std::to_string(p.league));
    } else if (p.board == st.board_id) {
      refuse(name, bytes, "it comes from this board");
    } else {
      good.push_back({name, r.ok->packet});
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
    if (last != t.taken.end() && p.sequence <= last->second) {
      const std::string bytes = read_file(st.inbound + "/" + g.name);
      refuse(g.name, bytes,
             "sequence " + std::to_string(p.sequence) + " is not newer than " + std::to_string(last->second));
      continue;
    }
    t.taken[p.board] = p.sequence;
    t.put(p.month, p.board, BoardStandings{p.sequence, p.players});
    remove_file(st.inbound + "/" + g.name);
  }
  return refusals;
}

bool Exchange::news() const {
  return std::any_of(refusals.begin(), refusals.end(), [](const Refusal& r) { return r.news; });
}

Exchange run_exchange(Session& s, bool import) {
  Exchange x;
  x.settings = load_settings();
  x.roster = load_roster(x.settings);
  const KeyPair key = load_key();
  // Packets the other boards cannot check would all be refused there.
  const auto me = x.roster.find(x.settings.board_id);
  if (me == x.roster.end()) throw LeagueError("board " + x.settings.board_id + " is not on the roster");
  if (me->second.key != key.public_key)
    throw LeagueError("the roster's key for " + x.settings.board_id + " is not this board's key (" +
                      to_hex(key.public_key) + ")");
  {
    TableLock lock;
    x.table = read_table();
    export_packet(s, x.settings, key, x.table, board_month(s), board_standings(s));
    if (import) x.refusals = import_inbound(s, x.settings, x.roster, x.table);
    write_table(x.table);
  }
  write_league_bulletins(s, x.table, x.roster, x.settings.league, board_month(s));
  return x;
}

int league_command(Session& s) {
  const std::string tail = upper(s.command_tail);
  try {
    if (tail.find("KEY") != std::string::npos) {
      const KeyPair k = make_or_load_key();
      std::cout << to_hex(k.public_key) << std::endl;
      return 0;
    }
    if (!league_on()) {
      std::cerr << "ratlbone: " << kSettingsFile << " is missing: this board is in no league" << std::endl;
      return 2;
    }
    const Exchange x = run_exchange(s);
    for (const Refusal& r : x.refusals)
      std::cerr << "ratlbone: league packet " << r.file << " refused: " << r.why << std::endl;
    return x.news() ? 1 : 0;
  } catch (const LeagueError& e) {
    std::cerr << "ratlbone: league: " << e.what() << std::endl;
  } catch (const RuntimeError& e) {
    std::cerr << "ratlbone: league: " << error_message(e.code()) << " (" << e.detail() << ")" << std::endl;
  } catch (const ProgramEnd&) {
    // The door's own error report (RATLBONE.ERR) has been made: another
    // node kept the game's files locked past the retries.
    std::cerr << "ratlbone: league: the game's files stayed locked; see RATLBONE.ERR" << std::endl;
  }
  return 2;
}

}  // namespace rb::league
