// Two boards of one league, each with its own binkd on a loopback port: the
// sysop's timer runs `ratlbone LEAGUE`, binkd carries the packets between
// the boards' file boxes, the next `ratlbone LEAGUE` takes them in, and both
// boards show the same league.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "league/table.h"

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/run_in.h"
#include "e2e/support/servers.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"
#include "support/file_bytes.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using rbtest::slurp;

std::string binkd_path() {
  for (const char* p : {"/usr/sbin/binkd", "/usr/bin/binkd", "/usr/local/sbin/binkd"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

// Until something listens on the loopback port (five seconds at most).
void wait_listening(int port) {
  for (int i = 0; i < 250; ++i) {
    if (const int fd = dial_loopback(port); fd >= 0) {
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// One binkd process, stopped (SIGTERM, then reaped) when it goes.
class Binkd {
 public:
  Binkd(const std::string& binary, std::vector<std::string> args, const std::string& log) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      FILE* f = std::freopen(log.c_str(), "a", stdout);
      (void)f;
      ::dup2(1, 2);
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Binkd() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGTERM);
      wait(10);
      if (!done_) ::kill(-pid_, SIGKILL), wait(5);
    }
  }
  // Exit status, or -1 when it is still running after `seconds`.
  int wait(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
};

struct LeagueBoard {
  LeagueBoard(const std::string& board_id, int point, const std::string& player_name)
      : id(board_id), node_number(point), player(player_name), cfg(node.config()), steps(node, cfg) {
    node.write_config(cfg);
    node.write_lines("DOOR.SYS", local_door_sys(player));
    for (const char* d : {"box-in", "box-out", "binkd/outbound", "binkd/inbound", "binkd/tmp"})
      fs::create_directories(node.file(d));
  }
  std::string address() const { return "2:5000/" + std::to_string(node_number) + "@fidonet"; }

  // `ratlbone` with these words, as the sysop's timer runs it: its exit code.
  int run(std::vector<std::string> args, std::string* out = nullptr) {
    DoorOptions o;
    o.args = std::move(args);
    o.dir = node.path();
    Door d(std::move(o));
    const int status = d.wait_exit(30);
    if (out) *out = d.raw();
    EXPECT_EQ(d.stderr_text(), "") << id;
    return status;
  }

  // The drop file says the caller is at the node's keyboard, which is the
  // door's terminal.
  DoorOptions at_keyboard() const {
    DoorOptions o;
    o.dir = node.path();
    o.link = CallerLink::Pty;
    o.screen_input = Terminal::Input::Utf8;
    o.caller_rows = 25;
    return o;
  }

  // A caller who reaches the board and leaves: saved with the house's loan.
  void session() {
    Door d(at_keyboard());
    ASSERT_TRUE(steps.to_board(d)) << d.dump();
    ASSERT_TRUE(steps.quit(d)) << d.dump();
    EXPECT_EQ(d.wait_exit(), 0);
  }

  void write_binkd_config(int port, const LeagueBoard& peer, int peer_port, const std::string& password) const {
    const std::string b = node.file("binkd");
    node.write_file("binkd/binkd.cfg",
                    "domain fidonet " + b + "/outbound 2\n"
                    "address " + address() + "\n"
                    "sysname \"" + id + "\"\nsysop \"Sam Sysop\"\nlocation \"Loopback\"\n"
                    "nodeinfo 115200,TCP,BINKP\n"
                    "bindaddr 127.0.0.1\n"
                    "iport " + std::to_string(port) + "\n"
                    "inbound " + b + "/inbound\ninbound-nonsecure " + b + "/inbound\n"
                    "temp-inbound " + b + "/tmp\n"
                    "log " + b + "/binkd.log\nloglevel 4\nconlog 0\n"
                    "pid-file " + b + "/binkd.pid\n"
                    // The league's file boxes: what the door writes goes out,
                    // what the peer sends lands where the door reads.
                    "node " + peer.address() + " 127.0.0.1:" + std::to_string(peer_port) + " " + password + " - " + node.file("box-out") +
                        " " + node.file("box-in") + "\n");
  }

  std::string id;
  int node_number;
  std::string player;
  NodeDir node;
  ConfigLines cfg;
  Steps steps;
};

// From the opening menu to the league's page: "2", the board's own
// standings, a key, and the page's `heading`.
::testing::AssertionResult to_league_page(Door& d, const Steps& steps, std::string_view heading) {
  if (auto r = d.send("2"); !r) return r;
  if (auto r = steps.shown(d, 26); !r) return r;
  if (auto r = d.wait_for_text("Press Any Key"); !r) return r;
  if (auto r = d.send(" "); !r) return r;
  return d.wait_for_text(heading);
}

// From the league's page back to the menu and out of the door ("4", "Y").
::testing::AssertionResult leave_league_page(Door& d, const Steps& steps) {
  if (auto r = d.send(" "); !r) return r;
  if (auto r = steps.shown(d, 25); !r) return r;
  if (auto r = d.send("4"); !r) return r;
  if (auto r = steps.shown(d, 35); !r) return r;
  return d.send("Y");
}

TEST(LeagueBinkd, TwoBoardsTradeTheirStandingsThroughBinkd) {
  const std::string binkd = binkd_path();
  RB_NEEDS_TOOL(!binkd.empty(), "binkd");
  LeagueBoard alpha("ALPHA", 1, "ALICE ARCHER"), beta("BETA", 2, "BOB BAKER");

  std::string alpha_key, beta_key;
  ASSERT_EQ(alpha.run({"LEAGUE", "KEY"}, &alpha_key), 0);
  ASSERT_EQ(beta.run({"league", "key"}, &beta_key), 0);
  ASSERT_EQ(alpha_key.size(), 65u) << alpha_key;  // 64 hex digits on a line of their own
  alpha_key.pop_back();
  beta_key.pop_back();
  const std::string roster = "# league 7\nALPHA " + alpha_key + " The Dice Den\nBETA " + beta_key + " Bones Alley\n";
  for (LeagueBoard* b : {&alpha, &beta}) {
    b->node.write_file("roster.txt", roster);
    b->node.write_file("RATLBONE.LGE", "Board " + b->id +
                                           "\nLeague 7\nInbound box-in\nOutbound box-out\nRoster roster.txt\n");
    b->session();
  }

  // The timer's first round: each board's packet waits in its box.
  EXPECT_EQ(alpha.run({"LEAGUE"}), 0);
  EXPECT_EQ(beta.run({"LEAGUE"}), 0);
  ASSERT_EQ(fs::directory_entry(alpha.node.file("box-out")).exists(), true);

  // Beta's binkd listens; Alpha's polls it once, the session carries the
  // packets both ways, and Alpha's binkd ends when its queue is empty.
  const int alpha_port = free_loopback_port(), beta_port = free_loopback_port();
  // The session password of the link, made for this run.
  const std::string password = "rb" + std::to_string(::getpid()) + "x" + std::to_string(alpha_port * 7 + beta_port);
  alpha.write_binkd_config(alpha_port, beta, beta_port, password);
  beta.write_binkd_config(beta_port, alpha, alpha_port, password);
  {
    Binkd server(binkd, {beta.node.file("binkd/binkd.cfg")}, beta.node.file("binkd/stdout.log"));
    // Until the server listens, a poll would find nobody home.
    wait_listening(beta_port);
    Binkd poll(binkd, {"-p", "-P", beta.address(), alpha.node.file("binkd/binkd.cfg")},
               alpha.node.file("binkd/stdout.log"));
    ASSERT_EQ(poll.wait(60), 0) << alpha.node.read_file("binkd/binkd.log");
  }
  auto rbl_in = [](const LeagueBoard& b) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(b.node.file("box-in"))) n += e.path().extension() == ".rbl";
    return n;
  };
  ASSERT_EQ(rbl_in(alpha), 1) << alpha.node.read_file("binkd/binkd.log");
  ASSERT_EQ(rbl_in(beta), 1) << beta.node.read_file("binkd/binkd.log");

  // The second round takes them in; both boards' bulletins agree.
  EXPECT_EQ(alpha.run({"LEAGUE"}), 0);
  EXPECT_EQ(beta.run({"LEAGUE"}), 0);
  EXPECT_EQ(rbl_in(alpha), 0);
  const std::string asc = alpha.node.read_file("LEAGUE.ASC");
  EXPECT_EQ(beta.node.read_file("LEAGUE.ASC"), asc);
  EXPECT_NE(asc.find("  1.  ALICE ARCHER        The Dice Den                             500\r\n"), std::string::npos)
      << asc;
  EXPECT_NE(asc.find("  2.  BOB BAKER           Bones Alley                              500\r\n"), std::string::npos)
      << asc;

  // A caller on Beta sees the league page after the board's own standings.
  Door d(beta.at_keyboard());
  ASSERT_TRUE(title_to_menu(d, beta.steps));
  ASSERT_TRUE(to_league_page(d, beta.steps, "league 7 standings")) << d.dump();
  EXPECT_TRUE(d.wait_for_text("ALICE ARCHER        The Dice Den")) << d.dump();
  EXPECT_TRUE(d.wait_for_text("BOB BAKER           Bones Alley")) << d.dump();
  ASSERT_TRUE(leave_league_page(d, beta.steps));
  EXPECT_EQ(d.wait_exit(), 0);
}

TEST(LeagueCommand, WithoutSettingsTheTimerHearsWhyAndNoFormRuns) {
  NodeDir node;  // not even a configuration yet
  DoorOptions o;
  o.args = {"LEAGUE"};
  o.dir = node.path();
  Door d(std::move(o));
  EXPECT_EQ(d.wait_exit(10), 2);
  EXPECT_NE(d.stderr_text().find("RATLBONE.LGE is missing"), std::string::npos) << d.dump();
  EXPECT_EQ(d.raw(), "");
  EXPECT_FALSE(node.exists("RATLBONE.ERR"));
  EXPECT_FALSE(node.exists("RATLBONE.CFG"));
}

std::set<std::string> rbl_files(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".rbl") names.insert(e.path().filename().string());
  return names;
}

// The exchange killed before each write, rename and unlink it makes, then run
// again: every packet is in Inbound or in the table at the kill, and once
// the second run is done each was taken exactly once.
TEST(LeagueKill, AnExchangeKilledAtAnyStepLosesNoPacketAndTakesNoneTwice) {
  RB_NEEDS_TOOL(::access("/usr/bin/strace", X_OK) == 0, "strace");
  LeagueBoard alpha("ALPHA", 1, "ALICE ARCHER"), beta("BETA", 2, "BOB BAKER");
  std::string alpha_key, beta_key;
  ASSERT_EQ(alpha.run({"LEAGUE", "KEY"}, &alpha_key), 0);
  ASSERT_EQ(beta.run({"LEAGUE", "KEY"}, &beta_key), 0);
  alpha_key.pop_back();
  beta_key.pop_back();
  for (LeagueBoard* b : {&alpha, &beta}) {
    b->node.write_file("roster.txt", "ALPHA " + alpha_key + " The Dice Den\nBETA " + beta_key + " Bones Alley\n");
    b->node.write_file("RATLBONE.LGE",
                       "Board " + b->id + "\nLeague 7\nInbound box-in\nOutbound box-out\nRoster roster.txt\n");
    b->session();
  }
  // Two of Beta's packets wait in Alpha's Inbound, and a bad one beside.
  ASSERT_EQ(beta.run({"LEAGUE"}), 0);
  ASSERT_EQ(beta.run({"LEAGUE"}), 0);
  ASSERT_EQ(alpha.run({"LEAGUE"}), 0);
  const std::set<std::string> sent = rbl_files(beta.node.file("box-out"));
  ASSERT_EQ(sent.size(), 2u);
  for (const std::string& n : sent) fs::copy_file(beta.node.file("box-out/" + n), alpha.node.file("box-in/" + n));
  alpha.node.write_file("box-in/junk.rbl", "not a packet\n");
  const int64_t newest = std::stoll(sent.rbegin()->substr(5));

  const std::string work = alpha.node.path() + "-kill";
  auto taken = [&](const std::string& dir) -> int64_t {
    if (!fs::exists(dir + "/RATLBONE.LGT")) return 0;
    const rb::league::Table t = rb::league::decode_table(slurp(dir + "/RATLBONE.LGT"));
    const auto it = t.taken.find("BETA");
    return it == t.taken.end() ? 0 : it->second;
  };
  int kills = 0;
  for (const char* call : {"write", "rename,renameat,renameat2", "unlink,unlinkat"}) {
    const int before = kills;
    for (int n = 1;; ++n) {
      fs::remove_all(work);
      fs::copy(alpha.node.path(), work, fs::copy_options::recursive);
      const std::string inject = std::string(call) + ":signal=KILL:when=" + std::to_string(n);
      const int status = run_in(work, {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + std::string(call),
                                       "-e", "inject=" + inject, RB_BINARY, "LEAGUE"});
      if (!(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL))) {
        ASSERT_TRUE(WIFEXITED(status)) << inject;
        EXPECT_EQ(WEXITSTATUS(status), 1) << inject;  // the junk refused, nothing else to say
        break;
      }
      ++kills;
      // At the kill: each of Beta's packets is still in Inbound or in the
      // table (whose replacement is whole or not at all).
      const std::set<std::string> left = rbl_files(work + "/box-in");
      for (const std::string& name : sent)
        EXPECT_TRUE(left.count(name) || taken(work) >= std::stoll(name.substr(5))) << name << " lost at " << inject;
      // The next run finishes the work: both taken, none twice.
      const int again = run_in(work, {RB_BINARY, "LEAGUE"});
      ASSERT_TRUE(WIFEXITED(again)) << inject;
      EXPECT_LE(WEXITSTATUS(again), 1) << inject;
      EXPECT_EQ(taken(work), newest) << inject;
      EXPECT_TRUE(rbl_files(work + "/box-in").empty()) << inject;
      if (fs::exists(work + "/box-in/bad")) {
        for (const std::string& name : rbl_files(work + "/box-in/bad"))
          EXPECT_EQ(name, "junk.rbl") << "taken twice at " << inject;
      }
      ASSERT_LT(n, 400) << "the exchange never finished under " << call;
    }
    EXPECT_GT(kills, before) << call;
  }
  EXPECT_GT(kills, 10);
  fs::remove_all(work);
}

// binkd's configuration for a board with these links: each link has its
// own out-box (box-out-PEER, or box-out for a board with one link), and
// everything comes into box-in.
struct Link {
  const LeagueBoard* peer;
  int port;  // the peer's, 0 when this board never calls it
  std::string password;
};

void write_links(const LeagueBoard& b, int port, const std::vector<Link>& links) {
  const std::string d = b.node.file("binkd");
  std::string cfg = "domain fidonet " + d + "/outbound 2\naddress " + b.address() + "\nsysname \"" + b.id +
                    "\"\nsysop \"Sam Sysop\"\nlocation \"Loopback\"\nnodeinfo 115200,TCP,BINKP\n"
                    "bindaddr 127.0.0.1\niport " + std::to_string(port) + "\ninbound " + d + "/inbound\n"
                    "inbound-nonsecure " + d + "/inbound\ntemp-inbound " + d + "/tmp\nlog " + d +
                    "/binkd.log\nloglevel 4\nconlog 0\npid-file " + d + "/binkd.pid\n";
  for (const Link& l : links) {
    const std::string box = links.size() == 1 ? "box-out" : "box-out-" + l.peer->id;
    fs::create_directories(b.node.file(box));
    cfg += "node " + l.peer->address() + " " + (l.port ? "127.0.0.1:" + std::to_string(l.port) : "-") + " " +
           l.password + " - " + b.node.file(box) + " " + b.node.file("box-in") + "\n";
  }
  b.node.write_file("binkd/binkd.cfg", cfg);
}

// `ratlbone LEAGUE` in a door folder, whatever it says on standard error:
// its exit code.
int exchange(const std::string& dir, std::string* err = nullptr) {
  DoorOptions o;
  o.args = {"LEAGUE"};
  o.dir = dir;
  Door d(std::move(o));
  const int status = d.wait_exit(30);
  if (err) *err = d.stderr_text();
  return status;
}

// The league page as a caller on the board sees it (rows 1 to 22), after the
// board's own standings.
std::string caller_league_page(LeagueBoard& b) {
  Door d(b.at_keyboard());
  std::string page;
  if (!title_to_menu(d, b.steps) || !to_league_page(d, b.steps, "standings for")) {
    ADD_FAILURE() << b.id << "\n" << d.dump();
    return page;
  }
  // The page's own "Press Any Key" may stand where the screen before had
  // one: read the page once all of it has come.
  d.wait_for_text("Press Any Key");
  EXPECT_TRUE(d.settle());
  for (int r = 1; r <= 22; ++r) page += d.screen().row_text(r) + "\n";
  EXPECT_TRUE(leave_league_page(d, b.steps));
  EXPECT_EQ(d.wait_exit(), 0);
  return page;
}

// A board joins a hub whose binkd is running. binkd reads its node lines
// at start: a new board's calls are taken as a stranger's (its files go to
// the non-secure inbound, not to the door's Inbound) until the hub's binkd
// is restarted, or, run with -C (as the Debian service is), until it has
// seen the changed file, which it checks at every call.
TEST(LeagueBinkd, ABoardAddedToAHubIsHeardAfterARestartOrAtOnceWithReload) {
  const std::string binkd = binkd_path();
  RB_NEEDS_TOOL(!binkd.empty(), "binkd");
  LeagueBoard hub("ALPHA", 1, "ALICE ARCHER"), beta("BETA", 2, "BOB BAKER"), zeta("ZETA", 6, "ZOE ZANE");
  const std::string pid = std::to_string(::getpid());
  const int hub_port = free_loopback_port();
  const Link to_beta{&beta, 0, "rb" + pid + "B"}, to_zeta{&zeta, 0, "rb" + pid + "Z"};
  write_links(hub, hub_port, {to_beta});
  write_links(zeta, free_loopback_port(), {{&hub, hub_port, to_zeta.password}});
  int sent = 0;
  // ZETA's next packet, polled to the hub: whether it reached the door's
  // Inbound there.
  auto zeta_calls = [&] {
    const std::string name = "ZETA-" + std::to_string(++sent) + ".rbl";
    zeta.node.write_file("box-out/" + name, "a packet\n");
    Binkd poll(binkd, {"-p", "-P", hub.address(), zeta.node.file("binkd/binkd.cfg")}, zeta.node.file("binkd/stdout.log"));
    EXPECT_NE(poll.wait(60), -1) << zeta.node.read_file("binkd/binkd.log");
    return hub.node.exists("box-in/" + name);
  };
  // The hub's sysop adds ZETA's node line while binkd runs.
  auto add_zeta = [&] {
    write_links(hub, hub_port, {to_beta, to_zeta});
    // A later time than binkd's start, however fast the machine.
    const auto later = fs::last_write_time(hub.node.file("binkd/binkd.cfg")) + std::chrono::seconds(5);
    fs::last_write_time(hub.node.file("binkd/binkd.cfg"), later);
  };
  {
    Binkd server(binkd, {hub.node.file("binkd/binkd.cfg")}, hub.node.file("binkd/stdout.log"));
    wait_listening(hub_port);
    add_zeta();
    EXPECT_FALSE(zeta_calls()) << hub.node.read_file("binkd/binkd.log");
  }
  {
    Binkd restarted(binkd, {hub.node.file("binkd/binkd.cfg")}, hub.node.file("binkd/stdout.log"));
    wait_listening(hub_port);
    EXPECT_TRUE(zeta_calls()) << hub.node.read_file("binkd/binkd.log");
  }
  write_links(hub, hub_port, {to_beta});
  {
    Binkd reloading(binkd, {"-C", hub.node.file("binkd/binkd.cfg")}, hub.node.file("binkd/stdout.log"));
    wait_listening(hub_port);
    EXPECT_FALSE(zeta_calls()) << hub.node.read_file("binkd/binkd.log");
    add_zeta();
    // binkd sees the change at a call (or within its minute): the call that
    // finds it is still the stranger's, the next one is ZETA's.
    const bool first = zeta_calls();
    EXPECT_TRUE(first || zeta_calls()) << hub.node.read_file("binkd/binkd.log");
  }
}

// A caller's name from the BBS in code page 437, with a byte an 8-bit
// terminal takes for a command (0x9B: ESC [) and a telnet IAC: it travels
// in BETA's packet, ALPHA's bulletins get plain letters, and a caller on a
// UTF-8 terminal sees the letters on ALPHA's league page.
TEST(LeagueNames, ACodePageNameReachesTheOtherBoardAsLettersNeverAsControls) {
  const std::string name = "M\x9aLLER \x9b" "2J\xff";  // MÜLLER ¢2J and a no-break blank
  LeagueBoard alpha("ALPHA", 1, "ALICE ARCHER"), beta("BETA", 2, name);
  std::string alpha_key, beta_key;
  ASSERT_EQ(alpha.run({"LEAGUE", "KEY"}, &alpha_key), 0);
  ASSERT_EQ(beta.run({"LEAGUE", "KEY"}, &beta_key), 0);
  alpha_key.pop_back();
  beta_key.pop_back();
  const std::string roster = "ALPHA " + alpha_key + " The Dice Den\nBETA " + beta_key + " Bones Alley\n";
  for (LeagueBoard* b : {&alpha, &beta}) {
    LeagueBoard& other = b == &alpha ? beta : alpha;
    b->node.write_file("roster.txt", roster);
    b->node.write_file("RATLBONE.LGE", "Board " + b->id + "\nLeague 7\nInbound box-in\nOutbound " +
                                           other.node.file("box-in") + "\nRoster roster.txt\n");
    b->session();
  }
  EXPECT_EQ(beta.run({"LEAGUE"}), 0);
  EXPECT_EQ(alpha.run({"LEAGUE"}), 0);
  EXPECT_FALSE(alpha.node.exists("box-in/bad"));
  for (const char* file : {"LEAGUE.ASC", "LEAGUE.ANS"}) {
    const std::string text = alpha.node.read_file(file);
    EXPECT_NE(text.find("MULLER C2J "), std::string::npos) << file << "\n" << text;
    EXPECT_EQ(text.find_first_of(std::string("\x9a\x9b\xff", 3)), std::string::npos) << file;
  }

  DoorOptions o = alpha.at_keyboard();
  o.args = {"UTF8"};
  Door d(std::move(o));
  ASSERT_TRUE(title_to_menu(d, alpha.steps)) << d.dump();
  ASSERT_TRUE(to_league_page(d, alpha.steps, "league 7 standings")) << d.dump();
  EXPECT_TRUE(d.wait_for_text("M\u00dcLLER \u00a22J")) << d.dump();
  EXPECT_TRUE(d.wait_for_text("ALICE ARCHER")) << d.dump();  // nothing cleared the page
  EXPECT_EQ(d.raw().find_first_of(std::string("\x9a\x9b", 2)), std::string::npos);
  ASSERT_TRUE(leave_league_page(d, alpha.steps));
  EXPECT_EQ(d.wait_exit(), 0);
}

// A star: the hub ALPHA linked to each board, each board linked only to the
// hub; the hub passes every packet it takes on to the other links. BETA's
// sysop coordinates the roster, which travels the same way.
TEST(LeagueBinkd, AStarOfFiveBoardsThroughAHubAndTheCoordinatorsRoster) {
  const std::string binkd = binkd_path();
  RB_NEEDS_TOOL(!binkd.empty(), "binkd");
  std::vector<std::unique_ptr<LeagueBoard>> boards;
  const char* ids[] = {"ALPHA", "BETA", "GAMMA", "DELTA", "EPSILON", "ZETA"};
  const char* players[] = {"ALICE ARCHER", "BOB BAKER", "CAROL COOK", "DAN DYER", "EVE EWING", "ZOE ZANE"};
  for (int i = 0; i < 6; ++i) boards.push_back(std::make_unique<LeagueBoard>(ids[i], i + 1, players[i]));
  LeagueBoard& hub = *boards[0];
  std::map<std::string, std::string> keys;
  for (auto& b : boards) {
    std::string k;
    ASSERT_EQ(b->run({"LEAGUE", "KEY"}, &k), 0);
    k.pop_back();
    keys[b->id] = k;
  }
  auto roster_line = [&](const LeagueBoard& b) { return b.id + " " + keys[b.id] + " " + b.id + " BBS\n"; };
  std::string roster = "# the league's first five\n";
  for (int i = 0; i < 5; ++i) roster += roster_line(*boards[i]);
  const std::string pid = std::to_string(::getpid());
  const int hub_port = free_loopback_port();
  std::vector<Link> hub_links;
  auto settings = [&](LeagueBoard& b, const std::string& outbound) {
    b.node.write_file("RATLBONE.LGE", "Board " + b.id + "\nLeague 7\nName The Loopback League\nInbound box-in\n" +
                                          outbound + "Roster roster.txt\nCoordinator " + keys["BETA"] + "\n" +
                                          (&b == &hub ? "Hub yes\n" : ""));
  };
  auto join = [&](LeagueBoard& b) {
    const std::string password = "rb" + pid + b.id;
    hub_links.push_back({&b, 0, password});
    write_links(b, free_loopback_port(), {{&hub, hub_port, password}});
    settings(b, "Outbound box-out\n");
  };
  for (int i = 1; i < 5; ++i) join(*boards[i]);
  auto hub_settings = [&] {
    std::string out;
    for (const Link& l : hub_links) out += "Outbound box-out-" + l.peer->id + "\n";
    settings(hub, out);
    write_links(hub, hub_port, hub_links);
  };
  hub_settings();
  for (int i = 0; i < 5; ++i) {
    boards[i]->node.write_file("roster.txt", roster);
    boards[i]->session();
  }

  auto poll_all = [&](int count) {
    for (int i = 1; i < count; ++i) {
      LeagueBoard& b = *boards[i];
      Binkd poll(binkd, {"-p", "-P", hub.address(), b.node.file("binkd/binkd.cfg")}, b.node.file("binkd/stdout.log"));
      ASSERT_EQ(poll.wait(60), 0) << b.node.read_file("binkd/binkd.log");
    }
  };
  // A round: every board's exchange, the hub first, then every board polls.
  auto round = [&](int count, std::map<std::string, int> expect = {}) {
    for (int i = 0; i < count; ++i) {
      std::string err;
      const int want = expect.count(boards[i]->id) ? expect[boards[i]->id] : 0;
      EXPECT_EQ(exchange(boards[i]->node.path(), &err), want) << boards[i]->id << ": " << err;
    }
    poll_all(count);
  };
  auto agree = [&](int count, bool none_refused) {
    const std::string asc = hub.node.read_file("LEAGUE.ASC");
    for (int i = 1; i < count; ++i) {
      EXPECT_EQ(boards[i]->node.read_file("LEAGUE.ASC"), asc) << boards[i]->id;
      EXPECT_EQ(boards[i]->node.read_file("LEAGUE.ANS"), hub.node.read_file("LEAGUE.ANS")) << boards[i]->id;
      if (none_refused) {
        EXPECT_FALSE(boards[i]->node.exists("box-in/bad")) << boards[i]->id;  // own ones back go quietly
      }
    }
    return asc;
  };

  {
    Binkd server(binkd, {hub.node.file("binkd/binkd.cfg")}, hub.node.file("binkd/stdout.log"));
    wait_listening(hub_port);
    round(5);
    round(5);
    round(5);
  }
  const std::string five = agree(5, true);
  EXPECT_NE(five.find("The Loopback League Standings for"), std::string::npos) << five;
  for (int i = 0; i < 5; ++i) EXPECT_NE(five.find(players[i]), std::string::npos) << players[i] << "\n" << five;
  const std::string five_page = caller_league_page(hub);
  EXPECT_NE(five_page.find("5.  CAROL COOK          GAMMA BBS"), std::string::npos) << five_page;
  for (int i = 1; i < 5; ++i) EXPECT_EQ(caller_league_page(*boards[i]), five_page) << boards[i]->id;

  // GAMMA's key leaked: a copy of the board with the old key stays behind,
  // and GAMMA makes a new one. ZETA joins the hub.
  LeagueBoard& gamma = *boards[2];
  const std::string stale = gamma.node.path() + "-leaked";
  fs::copy(gamma.node.path(), stale, fs::copy_options::recursive);
  fs::rename(gamma.node.file("RATLBONE.KEY"), gamma.node.file("RATLBONE.KEY.leaked"));
  std::string fresh;
  ASSERT_EQ(gamma.run({"LEAGUE", "KEY"}, &fresh), 0);
  fresh.pop_back();
  keys["GAMMA"] = fresh;
  LeagueBoard& zeta = *boards[5];
  join(zeta);
  hub_settings();
  zeta.session();
  std::string next = "# the league's six\n";
  for (auto& b : boards) next += roster_line(*b);
  boards[1]->node.write_file("next-roster.txt", next);
  std::string said;
  ASSERT_EQ(boards[1]->run({"LEAGUE", "ROSTER", "next-roster.txt"}, &said), 0);
  EXPECT_NE(said.find(": 6 boards"), std::string::npos) << said;

  {
    Binkd server(binkd, {hub.node.file("binkd/binkd.cfg")}, hub.node.file("binkd/stdout.log"));
    wait_listening(hub_port);
    poll_all(6);  // the roster packet reaches the hub
    // GAMMA and ZETA wait for the roster that holds their keys; the hub and
    // the coordinator hold it already and refuse GAMMA's last packets under
    // the old key, which were still on their way.
    round(6, {{"ALPHA", 1}, {"BETA", 1}, {"GAMMA", 2}, {"ZETA", 2}});
    round(6);
    round(6);
    round(6);
  }
  const std::string six = agree(6, false);
  EXPECT_NE(six.find("ZOE ZANE"), std::string::npos) << six;
  // And callers on every board see one league page.
  const std::string page = caller_league_page(hub);
  EXPECT_NE(page.find("The Loopback League standings for"), std::string::npos) << page;
  EXPECT_NE(page.find("6.  ZOE ZANE            ZETA BBS"), std::string::npos) << page;
  for (int i = 1; i < 6; ++i) EXPECT_EQ(caller_league_page(*boards[i]), page) << boards[i]->id;
  EXPECT_NE(six.find("CAROL COOK"), std::string::npos) << six;
  for (auto& b : boards) EXPECT_EQ(b->node.read_file("roster.txt").find("# Rattle-Bones league roster version"), 0u);

  // The old key's later packets are refused, at the hub and beyond it.
  std::string err;
  // (Without its configuration it writes no bulletins over GAMMA's.)
  fs::remove(stale + "/RATLBONE.CFG");
  fs::remove_all(stale + "/box-in");
  fs::create_directory(stale + "/box-in");
  EXPECT_EQ(exchange(stale, &err), 0) << err;
  for (const auto& e : fs::directory_iterator(stale + "/box-out"))
    if (e.path().extension() == ".rbl")  // GAMMA's own packet of the same number may be waiting there still
      fs::copy_file(e.path(), hub.node.file("box-in/leaked-" + e.path().filename().string()));
  EXPECT_EQ(exchange(hub.node.path(), &err), 1);
  EXPECT_NE(err.find("the signature does not match board GAMMA's key"), std::string::npos) << err;
  EXPECT_EQ(hub.node.read_file("LEAGUE.ASC"), six);
  fs::remove_all(stale);

  // The hub's sysop sees every board of the roster heard from.
  std::string status;
  ASSERT_EQ(hub.run({"LEAGUE", "STATUS"}, &status), 0);
  EXPECT_EQ(status.rfind("The Loopback League, month ", 0), 0u) << status;
  for (const char* id : ids) {
    const size_t at = status.find(std::string("\n") + id + " ");
    ASSERT_NE(at, std::string::npos) << id << "\n" << status;
    const std::string line = status.substr(at + 1, status.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(" 1 player"), std::string::npos) << line;
    EXPECT_EQ(line.find("silent"), std::string::npos) << line;
  }
  // And, under GAMMA, the old key's packets it refused.
  const size_t gamma_at = status.find("\nGAMMA ");
  const size_t next_at = status.find('\n', gamma_at + 1);
  EXPECT_EQ(status.find("\n             refused ", gamma_at), next_at) << status;
  EXPECT_NE(status.find(" this month; the last at ", next_at), std::string::npos) << status;
  EXPECT_NE(status.find(": the signature does not match board GAMMA's key\n", next_at), std::string::npos) << status;
}

}  // namespace
}  // namespace e2e
