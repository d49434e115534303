// ratlbone-host as a door server for other boards: their rlogin clients
// bring callers in over a socket-activated loopback port (and through a
// real SSH tunnel, with PuTTY's plink as the board's client), vouched for
// by the boards file; the callers play as [TAG]NAME with no password.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/host_support.h"
#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/servers.h"
#include "e2e/support/steps.h"

#ifdef RB_HOST_BINARY  // built with ratlbone-host (libsodium present)

namespace e2e {
namespace {

using namespace std::string_literals;

const std::string kDsbKey = "3f6c1e0b9a7d42c58e1f0a6b2d9c7e41";
const std::string kLakeKey = "a92e7c4d1f0b38e65c2a9d0e7b4f1c36";

std::string handshake(const std::string& key, const std::string& name, const std::string& term = "ansi/38400") {
  return "\0"s + key + "\0"s + name + "\0"s + term + "\0"s;
}

// The boards file, mode 600 unless asked otherwise.
void write_boards(const std::string& path, const std::string& text, mode_t mode = 0600) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), mode);
}

// From the menu, a $10 stake on the first square and a roll.
::testing::AssertionResult play_a_hand(HostCaller& c) {
  if (auto r = c.send("1"); !r) return r;
  if (auto r = c.wait_for([&] { return c.screen().contains("Your bankroll"); }, 30, "the board"); !r) return r;
  if (auto r = c.send("B"); !r) return r;
  if (auto r = c.wait_for_text("Stake $", 10); !r) return r;
  auto field_open = [&] {
    for (int col = 60; col <= 79; ++col)
      if (c.screen().cell(14, col).bg == 7) return true;
    return false;
  };
  if (auto r = c.wait_for(field_open, 10, "the amount field"); !r) return r;
  if (auto r = c.send("10\r"); !r) return r;
  if (auto r = c.wait_for([&] { return c.screen().text_at(3, 1, 3) == "$10"; }, 10, "the stake"); !r) return r;
  if (auto r = c.send(" "); !r) return r;
  return c.wait_for([&] { return c.screen().contains("THIS ROLL"); }, 20, "the roll");
}

// A player record's name as the door keeps it: in capitals, blank-padded.
std::string record_name(const rb::PlayerRecord& p) {
  std::string n = p.player_name;
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return n;
}

TEST(HostRlogin, ABoardsCallerGoesStraightInAndPlaysAsTagName) {
  DoorFolder f(/*multi_node=*/true);  // the recipe hosts 32 nodes
  write_boards(f.node.file("RATLBONE.BRD"), recipe("rlogin/RATLBONE.BRD", {}));
  InetdServer server(exec_start_args("systemd/ratlbone-rlogin@.service", f.path()));
  HostCaller c(server.port(), false);
  // The board's client asks for the game, and reports a window size as a
  // client does once it has been asked: neither is a key.
  ASSERT_TRUE(c.send(handshake(kDsbKey, " Ann Example ", "xtrn=RATLBONE") + "\xff\xffss\0\x18\0\x50\0\0\0\0"s));
  ASSERT_TRUE(c.wait_for([&] { return !c.raw().empty(); }, 10, "the server's answer"));
  EXPECT_EQ(c.raw()[0], '\0');
  ASSERT_TRUE(to_menu(c, f));
  EXPECT_EQ(c.raw().find("Password"), std::string::npos);
  EXPECT_EQ(c.raw().find("Name:"), std::string::npos);
  const std::vector<std::string> drop = split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"));
  ASSERT_EQ(drop.size(), 11u);
  EXPECT_EQ(drop[0], "1");  // a plain byte stream
  EXPECT_EQ(drop[5], "[DSB]Ann Example");
  EXPECT_FALSE(f.node.exists("RATLBONE.ACC"));  // the board vouches: no account here

  ASSERT_TRUE(play_a_hand(c));
  c.hang_up();  // the door keeps what a lost call played
  ASSERT_TRUE(server.wait_for_log("node 1, signed in as \"[DSB]Ann Example\", door exit", 20));
  EXPECT_NE(server.log().find("rlogin call from 127.0.0.1:"), std::string::npos);
  EXPECT_EQ(server.log().find(kDsbKey), std::string::npos) << "the key was logged";
  const std::vector<rb::PlayerRecord> players = f.node.players();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(record_name(players[0]), "[DSB]ANN EXAMPLE");
}

TEST(HostRlogin, TheSystemdRecipesVerify) {
  char tmpl[] = "/tmp/rb-units-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  for (const char* unit : {"ratlbone-rlogin.socket", "ratlbone-rlogin@.service"}) {
    std::string text = recipe(std::string("systemd/") + unit, {});
    for (size_t p; (p = text.find("/usr/local/bin/ratlbone-host")) != std::string::npos;)
      text.replace(p, 28, RB_HOST_BINARY);
    std::ofstream(dir + "/" + unit) << text;
  }
  EXPECT_EQ(run_output("cd " + dir + " && systemd-analyze verify ./ratlbone-rlogin.socket 2>&1; echo status=$?"),
            "status=0\n");
  std::filesystem::remove_all(dir);
}

// The xinetd recipe as it stands, with the test's own port, folder and user.
std::string rlogin_xinetd(const DoorFolder& f) {
  return recipe("xinetd/ratlbone-rlogin", {{"port            = 5513\n    bind            = 127.0.0.1\n",
                                            "port            = 2323\n"},
                                           {"user            = ratlbone", "user            = root"},
                                           {"group           = ratlbone", "group           = root"},
                                           {"/usr/local/bin/ratlbone-host", RB_HOST_BINARY},
                                           {"/var/lib/ratlbone", f.path()}});
}

TEST(HostRlogin, TheXinetdRecipeServesABoardsCallerAndKeepsTheLogOffTheLine) {
  DoorFolder f(/*multi_node=*/true);  // the recipe hosts 32 nodes
  write_boards(f.node.file("RATLBONE.BRD"), "DSB " + kDsbKey + " 127.0.0.1 Dusty Saloon BBS\n");
  Xinetd server(rlogin_xinetd(f));
  HostCaller c(server.port(), false);
  ASSERT_TRUE(c.send(handshake(kDsbKey, "Cy")));
  ASSERT_TRUE(to_menu(c, f)) << server.log();
  c.hang_up();
  EXPECT_EQ(c.raw().find("ratlbone-host:"), std::string::npos);
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"))[5], "[DSB]Cy");
}

TEST(HostRlogin, TheXinetdRecipeKeepsABoardCallingThroughAFloodOfSilentConnections) {
  DoorFolder f(/*multi_node=*/true);
  write_boards(f.node.file("RATLBONE.BRD"), "DSB " + kDsbKey + " 127.0.0.1 Dusty Saloon BBS\n");
  Xinetd server(rlogin_xinetd(f));
  // 250 connections at full speed from the tunnel's own address, none of
  // which ever sends a handshake.
  Crowd silent(server.port(), 250);
  ASSERT_EQ(silent.size(), 250);
  // The real board still gets its caller in, at once.
  HostCaller c(server.port(), false);
  ASSERT_TRUE(c.send(handshake(kDsbKey, "Cy")));
  ASSERT_TRUE(to_menu(c, f)) << server.log();
  // The silent ones are let go within seconds of the handshake that never
  // came (the login timeout is a minute), and xinetd never switched off.
  EXPECT_EQ(silent.wait_closed(40), 250);
  EXPECT_EQ(server.log().find("Deactivating"), std::string::npos) << server.log();
  HostCaller next(server.port(), false);
  ASSERT_TRUE(next.send(handshake(kDsbKey, "Di")));
  ASSERT_TRUE(to_menu(next, f)) << server.log();
}

TEST(HostRlogin, ABurstPastTheSeatsIsToldTheTablesAreBusyAndRefusedPlainly) {
  DoorFolder f(/*multi_node=*/true);
  write_boards(f.node.file("RATLBONE.BRD"), "DSB " + kDsbKey + " 127.0.0.1 Dusty Saloon BBS\n");
  InetdServer server({"--via", "rlogin", "--nodes", "20", f.path()});
  std::vector<std::unique_ptr<HostCaller>> calls;
  for (int i = 0; i < 40; ++i) {
    calls.push_back(std::make_unique<HostCaller>(server.port(), false));
    ASSERT_TRUE(calls.back()->send(handshake(kDsbKey, "Caller " + std::to_string(i))));
  }
  int seated = 0, told = 0;
  for (auto& c : calls) {
    ASSERT_TRUE(c->wait_for([&] { return c->screen().contains("Press Any Key") || c->closed(); }, 60, "a seat or not"))
        << server.log();
    if (c->closed()) {
      EXPECT_TRUE(c->screen().contains("All the tables are busy. Please call again later.")) << c->dump();
      ++told;
    } else {
      ++seated;
    }
  }
  EXPECT_EQ(seated, 20);
  EXPECT_EQ(told, 20);
  ASSERT_TRUE(server.wait_for_log("all 20 nodes busy", 20, 20));
  for (const char* fault : {"out of order", "notify SYSOP", "error"})
    EXPECT_EQ(server.log().find(fault), std::string::npos) << server.log();
}

// The host on a socket pair of the test's, under strace, with every fork
// it makes failing as on a machine out of processes.
TEST(HostRlogin, AMachineOutOfProcessesTellsTheCallerTheTablesAreBusyAndExitsZero) {
  DoorFolder f;
  write_boards(f.node.file("RATLBONE.BRD"), "DSB " + kDsbKey + " * Dusty Saloon BBS\n");
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  const std::string err = f.node.file("host.err");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(sv[1], 0);
    ::dup2(sv[1], 1);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(e, 2);
    ::execl("/usr/bin/strace", "strace", "-qq", "-o", "/dev/null", "-e", "trace=clone,clone3,fork,vfork", "-e",
            "inject=clone,clone3,fork,vfork:error=EAGAIN", RB_HOST_BINARY, "--via", "rlogin", f.path().c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(sv[1]);
  const std::string hs = handshake(kDsbKey, "Ann");
  ASSERT_EQ(::write(sv[0], hs.data(), hs.size()), static_cast<ssize_t>(hs.size()));
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(sv[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  ::close(sv[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_NE(got.find("All the tables are busy. Please call again later."), std::string::npos) << got;
  const std::string log = f.node.read_file("host.err");
  EXPECT_NE(log.find("refused (the door could not start: Resource temporarily unavailable)"),
            std::string::npos) << log;
  EXPECT_EQ(got.find("notify SYSOP"), std::string::npos);
}

TEST(HostRlogin, CallsNoBoardVouchesForAreRefusedAndLogged) {
  DoorFolder f;
  char tmpl[] = "/tmp/rb-boards-XXXXXX";
  const std::string etc = ::mkdtemp(tmpl);
  const std::string boards = etc + "/boards";
  const std::string good = "DSB " + kDsbKey + " 127.0.0.1 Dusty Saloon BBS\n";
  // The login timeout stays at its minute: a handshake is due in seconds.
  InetdServer server({"--via", "rlogin", "--boards", boards, f.path()});
  struct Case {
    std::string file;
    mode_t mode;
    std::string sent;
    const char* to_caller;
    const char* logged;
  } cases[] = {
      {good, 0600, handshake("not-the-key", "Ann"), "This board may not call here.",
       "no node, refused (no board has that key from 127.0.0.1)"},
      {"DSB " + kDsbKey + " 10.0.0.0/8,192.0.2.1 Dusty\n", 0600, handshake(kDsbKey, "Ann"),
       "This board may not call here.", "refused (no board has that key from 127.0.0.1)"},
      {good, 0644, handshake(kDsbKey, "Ann"), "The door is not set up here.",
       "must not be open to others (chmod o-rwx)"},
      {good + "LAKE " + kLakeKey + " 127.0.0.1/33 Lakeside\n", 0600, handshake(kDsbKey, "Ann"),
       "The door is not set up here.", "line 2: '127.0.0.1/33' is not an address or CIDR block"},
      {good, 0600, "Ann\r\n", "This port speaks rlogin only.",
       "refused (bad rlogin handshake: no rlogin handshake (the first byte is not zero))"},
      {good, 0600, "\0"s + kDsbKey + "\0"s + std::string(65, 'A'), "This port speaks rlogin only.",
       "refused (bad rlogin handshake: the server user is too long)"},
      {good, 0600, handshake(kDsbKey, "Ann\r\nX"), "This port speaks rlogin only.",
       "refused (bad rlogin handshake: a control byte in the server user)"},
      {good, 0600, handshake(kDsbKey, "[LAKE]Ann"), "Your name cannot be a player's name here.",
       "refused (board DSB: name unfit to play \"[LAKE]Ann\")"},
      {good, 0600, "\0"s + kDsbKey, "", "refused (no rlogin handshake in time)"},
      {good, 0600, "", "", "refused (no rlogin handshake in time)"},
      // Cut to a record's 30 characters, the two would be one player.
      {good, 0600, handshake(kDsbKey, "Christopher Columbus Alpha"), "a player's name has at most 30 characters.",
       "refused (board DSB: name too long \"[DSB]Christopher Columbus Alpha\")"},
      {good, 0600, handshake(kDsbKey, "[DSB]Christopher Columbus Omega"), "is too long:",
       "refused (board DSB: name too long \"[DSB]Christopher Columbus Omega\")"},
  };
  std::map<std::string, int> seen;  // a reason logged by an earlier case too
  for (const Case& k : cases) {
    SCOPED_TRACE(k.logged);
    write_boards(boards, k.file, k.mode);  // read at each call: no restart
    HostCaller c(server.port(), false);
    if (!k.sent.empty()) {
      ASSERT_TRUE(c.send(k.sent));
    }
    ASSERT_TRUE(c.wait_closed(15));
    EXPECT_TRUE(c.screen().contains(k.to_caller)) << c.dump();
    EXPECT_NE(c.raw().substr(0, 1), "\0"s) << "the handshake was taken";
    ASSERT_TRUE(server.wait_for_log(k.logged, 10, ++seen[k.logged]));
  }
  EXPECT_FALSE(f.node.exists("nodes/1/DOOR32.SYS"));
  EXPECT_EQ(server.log().find(kDsbKey), std::string::npos) << "a key was logged";
  EXPECT_EQ(server.log().find("not-the-key"), std::string::npos) << "a key was logged";
  std::filesystem::remove_all(etc);
}

TEST(HostRlogin, TwoBoardsCallersOfOneNameAreTwoPlayers) {
  DoorFolder f(/*multi_node=*/true);
  write_boards(f.node.file("RATLBONE.BRD"), "DSB " + kDsbKey + " 127.0.0.1 Dusty Saloon BBS\n" + "LAKE " +
                                                kLakeKey + " 127.0.0.0/8,::1 Lakeside Exchange\n");
  InetdServer server({"--via", "rlogin", "--nodes", "3", f.path()});
  HostCaller a(server.port(), false);
  ASSERT_TRUE(a.send(handshake(kDsbKey, "Ann")));
  ASSERT_TRUE(to_menu(a, f));
  // The same name from another board, at the same time: another player, not
  // the one already at a table.
  HostCaller b(server.port(), false);
  ASSERT_TRUE(b.send(handshake(kLakeKey, "ann")));
  ASSERT_TRUE(to_menu(b, f));
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"))[5], "[DSB]Ann");
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/2/DOOR32.SYS"))[5], "[LAKE]ann");
  // Both sit at a table at once.
  for (HostCaller* p : {&a, &b}) {
    ASSERT_TRUE(p->send("1"));
    ASSERT_TRUE(p->wait_for([&] { return p->screen().contains("Your bankroll"); }, 30, "the board"));
  }
  // While the same board's Ann, calling again, is one player at one table:
  // turned away before she takes a node.
  {
    HostCaller again(server.port(), false);
    ASSERT_TRUE(again.send(handshake(kDsbKey, "ANN")));
    ASSERT_TRUE(again.wait_closed(20));
    EXPECT_TRUE(again.screen().contains("You are already at a table on another node.")) << again.dump();
    ASSERT_TRUE(server.wait_for_log("no node, refused (\"[DSB]ANN\" already at a table)", 20));
  }
  EXPECT_FALSE(f.node.exists("nodes/3/DOOR32.SYS"));
  a.hang_up();  // the door keeps what a lost call played
  b.hang_up();
  ASSERT_TRUE(server.wait_for_log("node 2, signed in as \"[LAKE]ann\", door exit", 20));
  ASSERT_TRUE(server.wait_for_log("node 1, signed in as \"[DSB]Ann\", door exit", 20));
  std::vector<std::string> names;
  for (const rb::PlayerRecord& p : f.node.players()) names.push_back(record_name(p));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"[DSB]ANN", "[LAKE]ANN"}));
}

TEST(HostRlogin, NobodySignsUpOverTelnetWithABoardsCallersName) {
  DoorFolder f;
  InetdServer server({"--via", "telnet", f.path()});
  HostCaller c(server.port(), true);
  ASSERT_TRUE(c.wait_for_text("Name:", 15));
  ASSERT_TRUE(c.send("  [DSB]Ann\r\n"));
  ASSERT_TRUE(c.wait_for_text("A name may not begin with [ here.", 10));
  EXPECT_FALSE(c.screen().contains("is new here"));
  EXPECT_FALSE(f.node.exists("RATLBONE.ACC"));
}

// Until something listens on 127.0.0.1:port (a bind there fails), 10 s at most.
bool listening(int port) {
  for (int i = 0; i < 500; ++i) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool taken = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
    ::close(s);
    if (taken) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(HostRloginTunnel, PlinkThroughAnSshTunnelWhoseKeyOpensThatPortOnly) {
  DoorFolder f;
  write_boards(f.node.file("RATLBONE.BRD"), "DSB " + kDsbKey + " 127.0.0.1,::1 Dusty Saloon BBS\n");
  InetdServer door({"--via", "rlogin", f.path()});
  const std::string port = std::to_string(door.port());

  // The board's key line, from the recipe: forwarding to the rlogin port and nothing else.
  const std::string keys = recipe("rlogin/authorized_keys", {});
  const size_t at = keys.find("\nrestrict,");
  ASSERT_NE(at, std::string::npos);
  std::string options = keys.substr(at + 1, keys.find(" ssh-ed25519", at) - at - 1);
  const size_t open = options.find("permitopen=\"127.0.0.1:5513\"");
  ASSERT_NE(open, std::string::npos) << options;
  options.replace(open + 22, 4, port);
  SshServer sshd("");
  const std::string key = sshd.add_client_key("board-dsb", options);
  std::vector<std::string> ssh{"/usr/bin/ssh", "-F", "/dev/null", "-i", key, "-p", std::to_string(sshd.port()),
                               "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no",
                               "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR"};
  auto ssh_command = [&](const std::string& tail, const std::string& input = "/dev/null") {
    std::string cmd;
    for (const std::string& a : ssh) cmd += a + " ";
    return run_output(cmd + tail + " <" + input + " 2>&1");
  };

  // The board's end of the tunnel.
  char tmpl[] = "/tmp/rb-board-XXXXXX";
  const std::string board = ::mkdtemp(tmpl);
  const int local = free_loopback_port();
  std::vector<std::string> tunnel = ssh;
  for (const char* a : {"-N", "-o", "ExitOnForwardFailure=yes", "-L"}) tunnel.push_back(a);
  tunnel.push_back("127.0.0.1:" + std::to_string(local) + ":127.0.0.1:" + port);
  tunnel.push_back("root@127.0.0.1");
  const pid_t tunnel_pid = spawn_in_group(tunnel, board + "/ssh.log", false);
  ASSERT_TRUE(listening(local)) << read_whole(board + "/ssh.log") << sshd.log();

  // The board's rlogin client: PuTTY's plink with a saved session, its
  // local user the board's key and the user the caller's name.
  std::filesystem::create_directories(board + "/.putty/sessions");
  std::ofstream(board + "/.putty/sessions/ratlbone")
      << "Protocol=rlogin\nHostName=127.0.0.1\nPortNumber=" << local << "\nLocalUserName=" << kDsbKey
      << "\nUserName=Ann Example\nTerminalType=ansi\nTerminalSpeed=38400,38400\n";
  {
    DoorOptions o;
    o.binary = "/usr/bin/plink";
    o.args = {"-load", "ratlbone"};
    o.env = {"PUTTYDIR=" + board + "/.putty"};  // its saved sessions here
    // As a BBS runs it: on its caller's line, no terminal of its own, so
    // each key goes out as it is typed.
    o.link = CallerLink::Pipes;
    o.caller_rows = 24;
    o.screen_input = Terminal::Input::Cp437;
    Door d(o);
    const Steps steps(f.node, f.cfg);
    ASSERT_TRUE(title_to_menu(d, steps)) << door.log() << read_whole(board + "/ssh.log") << sshd.log();
    ASSERT_TRUE(d.send("1"));
    ASSERT_TRUE(d.wait_for_text("Your bankroll", 30));
    EXPECT_EQ(split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"))[5], "[DSB]Ann Example");
    d.hang_up();  // plink itself lingers on a half-closed line; it is stopped with the harness
  }
  ASSERT_TRUE(door.wait_for_log("node 1, signed in as \"[DSB]Ann Example\", door exit", 20));

  // The same key opens no shell, runs no command and reaches no other port
  // (here sshd's own, which would answer with its banner).
  EXPECT_EQ(ssh_command("root@127.0.0.1 echo opened").find("opened"), std::string::npos);
  const std::string other = ssh_command("-W 127.0.0.1:" + std::to_string(sshd.port()) + " root@127.0.0.1");
  EXPECT_EQ(other.find("SSH-2.0"), std::string::npos) << other;
  EXPECT_NE(other.find("stdio forwarding failed"), std::string::npos) << other;
  EXPECT_NE(sshd.log().find("to connect to host 127.0.0.1 port " + std::to_string(sshd.port()) +
                            ", but the request was denied"),
            std::string::npos);
  // While the port it may open answers through it.
  std::ofstream(board + "/typed") << "Ann\r\n";
  EXPECT_NE(ssh_command("-W 127.0.0.1:" + port + " root@127.0.0.1", board + "/typed").find("This port speaks rlogin only."),
            std::string::npos);
  stop_group(tunnel_pid);
  std::filesystem::remove_all(board);
}

}  // namespace
}  // namespace e2e

#endif  // RB_HOST_BINARY
