// A hub and three boards on one machine, their folders shared: the hub's
// exchange is killed at each rename, unlink and fsync it makes and at
// random moments, then the hub and every board run again, and each packet a
// board made has reached every other board, once.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "league/hub.h"
#include "league/roster_packet.h"
#include "league/table.h"
#include "records/records.h"

#include "e2e/support/node_dir.h"
#include "e2e/support/run_in.h"
#include "e2e/support/tools.h"
#include "support/file_bytes.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using rbtest::slurp;
using rbtest::put;

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

bool killed(int status) { return exit_code(status) == 128 + SIGKILL; }

// A player file of one player with this month's score.
void write_player(const std::string& dir, const std::string& name, int64_t dollars) {
  rb::PlayerRecord p;
  p.player_name = name + std::string(30 - name.size(), ' ');
  p.month_score = dollars * rb::kFixedScale;
  p.days_played = 1;
  put(dir + "/RATLBONE.DAT", p.encode());
}

rb::league::Table table_of(const std::string& dir) {
  const std::string path = dir + "/RATLBONE.LGT";
  return fs::exists(path) ? rb::league::decode_table(slurp(path)) : rb::league::Table{};
}

std::map<std::string, std::string> packets_in(const std::string& dir) {
  std::map<std::string, std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".rbl") out[e.path().filename().string()] = slurp(e.path().string());
  return out;
}

// The league under one folder: the hub ALPHA with an Outbound into each
// board's Inbound, and each board's Outbound the hub's Inbound. Every path
// is relative, so a copy of the folder is a league of its own.
class HubLeague {
 public:
  static constexpr const char* kHub = "ALPHA";
  const std::vector<std::string> boards{"BETA", "GAMMA", "DELTA"};

  HubLeague() {
    std::map<std::string, std::string> keys;
    for (const std::string& id : all()) {
      fs::create_directories(dir(id) + "/in");
      EXPECT_EQ(exit_code(run_in(dir(id), {RB_BINARY, "LEAGUE", "KEY"}, root() + "/key.out")), 0) << id;
      std::string k = slurp(root() + "/key.out");
      if (!k.empty()) k.pop_back();
      keys[id] = k;
    }
    for (const std::string& id : all()) roster += id + " " + keys[id] + " " + id + " BBS\n";
    // BETA's sysop keeps the roster.
    const std::string common = "League 7\nInbound in\nRoster roster.txt\nCoordinator " + keys["BETA"] + "\n";
    std::string hub = "Board ALPHA\n" + common + "Hub yes\n";
    for (const std::string& b : boards) {
      hub += "Outbound ../" + b + "/in\n";
      put(dir(b) + "/RATLBONE.LGE", "Board " + b + "\n" + common + "Outbound ../ALPHA/in\n");
    }
    put(dir(kHub) + "/RATLBONE.LGE", hub);
    for (const std::string& id : all()) put(dir(id) + "/roster.txt", roster);
    // The hub's configuration puts its bulletins in its own folder.
    ConfigLines cfg = root_.config();
    cfg[5] = "";
    cfg[7] = "SCORES.ASC";
    cfg[8] = "SCORES.ANS";
    std::string text;
    for (const std::string& l : cfg) text += l + "\r\n";
    put(dir(kHub) + "/RATLBONE.CFG", text);
  }

  std::vector<std::string> all() const {
    std::vector<std::string> v{kHub};
    v.insert(v.end(), boards.begin(), boards.end());
    return v;
  }
  std::string root() const { return root_.path(); }
  // The roster every board starts with, written by hand.
  std::string roster;
  std::string dir(const std::string& id, const std::string& under = "") const {
    return (under.empty() ? root() + "/league" : under) + "/" + id;
  }

 private:
  NodeDir root_;
};

// `ratlbone LEAGUE` in a door folder: its exit code, and what it said on
// standard error when that was not 0.
struct Said {
  int code;
  std::string err;
};
std::ostream& operator<<(std::ostream& o, const Said& s) { return o << s.code << " " << s.err; }
bool operator==(const Said& s, int code) { return s.code == code; }

Said exchange(const std::string& dir) {
  const std::string err = dir + ".err";
  const int code = exit_code(run_in(dir, {RB_BINARY, "LEAGUE"}, "", err));
  Said s{code, code == 0 ? std::string() : slurp(err)};
  fs::remove(err);
  return s;
}

// The board that made a packet: named BOARD-SEQUENCE.rbl, or ROSTER_VERSION.rbl
// from the coordinator.
bool is_roster(const std::string& name) { return name.rfind("ROSTER_", 0) == 0; }
std::string board_of(const std::string& name) { return is_roster(name) ? "BETA" : name.substr(0, name.find('-')); }

// Whether the board in `dir` has taken the packet.
bool has_taken(const std::string& dir, const std::string& name, const std::string& bytes) {
  if (is_roster(name))
    return rb::league::roster_file_version(slurp(dir + "/roster.txt")) == std::stoll(name.substr(7));
  return table_of(dir).was_taken(rb::league::packet_digest(bytes));
}

TEST(LeagueHubKill, AHubKilledAtAnyStepPassesEveryPacketOnOnce) {
  RB_NEEDS_TOOL(::access("/usr/bin/strace", X_OK) == 0, "strace");
  HubLeague league;
  // Two packets of each board wait in the hub's Inbound.
  for (int round = 0; round < 2; ++round)
    for (const std::string& b : league.boards) {
      write_player(league.dir(b), b.substr(0, 1) + "PLAYER " + b, 100 + 10 * round);
      ASSERT_EQ(exchange(league.dir(b)), 0) << b;
    }
  // And the coordinator's next roster.
  put(league.dir("BETA") + "/next.txt", "# the league, checked\n" + league.roster);
  ASSERT_EQ(exit_code(run_in(league.dir("BETA"), {RB_BINARY, "LEAGUE", "ROSTER", "next.txt"})), 0);
  const std::map<std::string, std::string> made = packets_in(league.dir(HubLeague::kHub) + "/in");
  ASSERT_EQ(made.size(), 7u);
  std::string roster_line;
  for (const auto& [name, bytes] : made)
    if (is_roster(name)) roster_line = "roster version " + name.substr(7, name.size() - 11) + " from the coordinator";
  for (const std::string& b : league.boards) fs::remove_all(league.dir(b) + "/in"), fs::create_directory(league.dir(b) + "/in");
  const std::string start = league.root() + "/league";
  const std::string work = league.root() + "/work";

  // What must hold at any kill: each packet still in the hub's Inbound, or
  // in the hub's table with every copy it owes whole in the boards' Inbounds.
  auto owed_or_kept = [&](const std::string& at) {
    const std::string hub = league.dir(HubLeague::kHub, work);
    const auto left = packets_in(hub + "/in");
    for (const auto& [name, bytes] : made) {
      if (left.count(name) && left.at(name) == bytes) continue;
      EXPECT_TRUE(has_taken(hub, name, bytes)) << name << " lost from the hub at " << at;
      for (const std::string& b : league.boards) {
        if (b == board_of(name)) continue;
        const auto copies = packets_in(league.dir(b, work) + "/in");
        EXPECT_TRUE(copies.count(name) && copies.at(name) == bytes) << name << " owed to " << b << " at " << at;
      }
    }
  };
  // Then the hub runs again and every board runs: each packet is in every
  // other board's table, and nothing was refused as taken twice.
  auto all_arrived = [&](const std::string& at) {
    ASSERT_EQ(exchange(league.dir(HubLeague::kHub, work)), 0) << at;
    const int64_t hub_sent = table_of(league.dir(HubLeague::kHub, work)).sent;
    for (const std::string& b : league.boards) ASSERT_EQ(exchange(league.dir(b, work)), 0) << b << " at " << at;
    for (const std::string& id : league.all()) {
      const std::string d = league.dir(id, work);
      const rb::league::Table t = table_of(d);
      for (const auto& [name, bytes] : made) {
        if (board_of(name) == id) continue;
        EXPECT_TRUE(has_taken(d, name, bytes)) << name << " never reached " << id << " at " << at;
      }
      if (id != HubLeague::kHub) {
        EXPECT_EQ(t.taken.count(HubLeague::kHub) ? t.taken.at(HubLeague::kHub) : 0, hub_sent) << id << " at " << at;
      }
      // (The boards' new packets wait in the hub's Inbound.)
      for (const auto& [name, bytes] : packets_in(d + "/in"))
        EXPECT_TRUE(id == HubLeague::kHub && !made.count(name)) << name << " left in " << id << " at " << at;
      EXPECT_FALSE(fs::exists(d + "/in/bad")) << id << " refused a packet at " << at;
      // Each board's log tells of the roster it took.
      if (id != "BETA") {
        EXPECT_NE(slurp(d + "/RATLBONE.LGL").find(roster_line), std::string::npos) << id << " at " << at;
      }
    }
  };
  auto fresh = [&] {
    fs::remove_all(work);
    fs::copy(start, work, fs::copy_options::recursive);
  };
  auto hub_under_strace = [&](const std::string& calls, int n) {
    return run_in(league.dir(HubLeague::kHub, work),
                  {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls, "-e",
                   "inject=" + calls + ":signal=KILL:when=" + std::to_string(n), RB_BINARY, "LEAGUE"});
  };

  int kills = 0;
  for (const std::string calls : {"rename,renameat,renameat2", "unlink,unlinkat", "fsync,fdatasync"}) {
    const int before = kills;
    for (int n = 1;; ++n) {
      fresh();
      const int status = hub_under_strace(calls, n);
      const std::string at = calls + " #" + std::to_string(n);
      if (!killed(status)) {
        ASSERT_EQ(exit_code(status), 0) << at;
        break;
      }
      ++kills;
      owed_or_kept(at);
      all_arrived(at);
      ASSERT_LT(n, 1000) << "the exchange never finished under " << calls;
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(kills, before) << calls;
  }

  // At random moments: the Nth system call of any kind.
  fresh();
  const std::string log = league.root() + "/calls.log";
  ASSERT_EQ(exit_code(run_in(league.dir(HubLeague::kHub, work), {"strace", "-f", "-qq", "-o", log, RB_BINARY, "LEAGUE"})), 0);
  // Each call of the run by its name and its count among the calls of that
  // name, as strace counts them for an injection.
  std::vector<std::pair<std::string, int>> moments;
  {
    std::map<std::string, int> seen;
    std::ifstream f(log);
    for (std::string l; std::getline(f, l);) {
      // "PID name(...": the process number, then blanks.
      const size_t from = l.find_first_not_of("0123456789 "), paren = l.find('(');
      if (from == std::string::npos || paren == std::string::npos || paren <= from ||
          l.find("resumed>") != std::string::npos)
        continue;
      const std::string name = l.substr(from, paren - from);
      if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) continue;
      moments.emplace_back(name, ++seen[name]);
    }
  }
  ASSERT_GT(moments.size(), 100u);
  std::mt19937 pick(std::random_device{}());
  const int swept = kills;
  for (int i = 0; i < 25; ++i) {
    const auto& [name, n] = moments[std::uniform_int_distribution<size_t>(0, moments.size() - 1)(pick)];
    fresh();
    const int status = hub_under_strace(name, n);
    const std::string at = name + " #" + std::to_string(n);
    if (killed(status)) {
      ++kills;
      owed_or_kept(at);
    } else {
      ASSERT_EQ(exit_code(status), 0) << at;
    }
    all_arrived(at);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(kills, swept);
  fs::remove_all(work);
}

// The score a board's player has in a bulletin's line for them, or -1.
int64_t bulletin_score(const std::string& bulletin, const std::string& player) {
  const size_t at = bulletin.find(player);
  if (at == std::string::npos) return -1;
  const std::string line = bulletin.substr(at, bulletin.find('\r', at) - at);
  return std::stoll(line.substr(line.find_last_of(' ') + 1));
}

int64_t table_score(const rb::league::Table& t, const std::string& board) {
  for (const auto& [month, boards] : t.months)
    if (const auto b = boards.find(board); b != boards.end() && !b->second.players.empty())
      return b->second.players[0].score;
  return -1;
}

TEST(LeagueBulletinsKill, AfterAKilledRunTheNextRunBringsTheBulletinsUpToTheTable) {
  RB_NEEDS_TOOL(::access("/usr/bin/strace", X_OK) == 0, "strace");
  HubLeague league;
  const std::string hub = league.dir(HubLeague::kHub), beta = league.dir("BETA");
  write_player(beta, "BOB BAKER", 300);
  ASSERT_EQ(exchange(beta), 0);
  ASSERT_EQ(exchange(hub), 0);
  ASSERT_EQ(bulletin_score(slurp(hub + "/LEAGUE.ASC"), "BOB BAKER"), 300);
  // Bob's news waits in the hub's Inbound.
  write_player(beta, "BOB BAKER", 500);
  ASSERT_EQ(exchange(beta), 0);
  const std::string start = league.root() + "/league", work = league.root() + "/work";
  const std::string at_work = league.dir(HubLeague::kHub, work);

  int kills = 0;
  for (const std::string calls : {"rename,renameat,renameat2", "unlink,unlinkat", "fsync,fdatasync"}) {
    for (int n = 1;; ++n) {
      fs::remove_all(work);
      fs::copy(start, work, fs::copy_options::recursive);
      const int status = run_in(at_work, {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls, "-e",
                                          "inject=" + calls + ":signal=KILL:when=" + std::to_string(n), RB_BINARY,
                                          "LEAGUE"});
      if (!killed(status)) break;
      ++kills;
      const std::string at = calls + " #" + std::to_string(n);
      // The next run stops early (the sysop moved the key aside to make a
      // new one), yet the bulletins show what the table holds.
      fs::rename(at_work + "/RATLBONE.KEY", at_work + "/RATLBONE.KEY.old");
      ASSERT_EQ(exchange(at_work).code, 2) << at;
      const int64_t held = table_score(table_of(at_work), "BETA");
      EXPECT_EQ(bulletin_score(slurp(at_work + "/LEAGUE.ASC"), "BOB BAKER"), held) << at;
      EXPECT_EQ(bulletin_score(slurp(at_work + "/LEAGUE.ANS"), "BOB BAKER"), held) << at;
      // And a whole run takes Bob's news into both.
      fs::rename(at_work + "/RATLBONE.KEY.old", at_work + "/RATLBONE.KEY");
      ASSERT_EQ(exchange(at_work), 0) << at;
      EXPECT_EQ(bulletin_score(slurp(at_work + "/LEAGUE.ASC"), "BOB BAKER"), 500) << at;
      ASSERT_LT(n, 1000) << calls;
    }
  }
  EXPECT_GT(kills, 10);
  fs::remove_all(work);
}

}  // namespace
}  // namespace e2e
