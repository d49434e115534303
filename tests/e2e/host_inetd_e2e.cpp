// ratlbone-host behind an inetd-style listener (systemd-socket-activate
// --inetd -a) on a loopback port: telnet and raw callers sign up, sign in,
// miss their passwords, find every node busy, play on two nodes at once,
// and come back to their own record.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/host_support.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"
#include "e2e/support/door.h"

#ifdef RB_HOST_BINARY  // built with ratlbone-host (libsodium present)

namespace e2e {
namespace {

std::string enter(bool telnet) { return telnet ? "\r\n" : "\r"; }

::testing::AssertionResult prompt(HostCaller& c, std::string_view text, int n = 1) {
  return wait_for_prompt(c, text, n, 15);
}

::testing::AssertionResult sign_up(HostCaller& c, bool telnet, const std::string& name, const std::string& pw) {
  if (auto r = prompt(c, "Name: "); !r) return r;
  if (auto r = c.send(name + enter(telnet)); !r) return r;
  if (auto r = prompt(c, "Password: "); !r) return r;
  if (auto r = c.send(pw + enter(telnet)); !r) return r;
  if (auto r = prompt(c, "Password again: "); !r) return r;
  return c.send(pw + enter(telnet));
}

::testing::AssertionResult sign_in(HostCaller& c, bool telnet, const std::string& name, const std::string& pw) {
  if (auto r = prompt(c, "Name: "); !r) return r;
  if (auto r = c.send(name + enter(telnet)); !r) return r;
  if (auto r = prompt(c, "Password: "); !r) return r;
  return c.send(pw + enter(telnet));
}

// A raw caller's first call: they sign up, reach the menu and hang up there.
::testing::AssertionResult first_call(const InetdServer& server, const DoorFolder& f, const std::string& name,
                                      const std::string& pw) {
  HostCaller c(server.port(), false);
  if (auto r = sign_up(c, false, name, pw); !r) return r;
  return to_menu(c, f);
}

// A unit's UMask= (systemd's own default when it has none).
mode_t unit_umask(const std::string& unit) {
  const std::string text = recipe(unit, {});
  const size_t at = text.find("\nUMask=");
  return at == std::string::npos ? 022 : static_cast<mode_t>(std::stoul(text.substr(at + 7), nullptr, 8));
}

// Ssh callers with accounts of their own share the door folder through its
// group: what a telnet or raw call made there must stay writable for them.
::testing::AssertionResult group_writable(const DoorFolder& f, std::initializer_list<const char*> paths) {
  for (const char* p : paths) {
    struct stat st {};
    if (::stat(f.node.file(p).c_str(), &st) != 0) return ::testing::AssertionFailure() << p << " is missing";
    if (!(st.st_mode & S_IWGRP)) {
      std::ostringstream mode;
      mode << std::oct << (st.st_mode & 07777);
      return ::testing::AssertionFailure() << p << " is not writable for the group (mode " << mode.str() << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(HostSystemdUnits, TheRecipesVerify) {
  char tmpl[] = "/tmp/rb-units-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  for (const char* unit : {"ratlbone-telnet.socket", "ratlbone-telnet@.service", "ratlbone-raw.socket",
                           "ratlbone-raw@.service"}) {
    std::string text = recipe(std::string("systemd/") + unit, {});
    for (size_t p; (p = text.find("/usr/local/bin/ratlbone-host")) != std::string::npos;)
      text.replace(p, 28, RB_HOST_BINARY);
    std::ofstream(dir + "/" + unit) << text;
  }
  // The browser's bridge beside the raw service.
  std::ofstream(dir + "/ratlbone-web.service") << recipe("websockify/ratlbone-web.service", {});
  const std::string out = run_output("cd " + dir +
                                     " && systemd-analyze verify ./ratlbone-telnet.socket ./ratlbone-raw.socket"
                                     " ./ratlbone-web.service 2>&1; echo status=$?");
  EXPECT_EQ(out, "status=0\n");
  std::filesystem::remove_all(dir);
}

TEST(HostInetd, TelnetCallerSignsUpInCharacterModeAndReachesTheMenu) {
  DoorFolder f(/*multi_node=*/true);  // the recipe hosts 4 nodes
  // The telnet service recipe's command, under systemd's own inetd-style starter.
  std::vector<std::string> args = exec_start_args("systemd/ratlbone-telnet@.service", f.path());
  args.insert(args.begin(), {"--minutes", "25"});
  // A host killed while it wrote the accounts left its temporary file,
  // password hashes and all.
  const std::string left = f.node.file("RATLBONE.ACC.Qx81Zk");
  f.node.write_file("RATLBONE.ACC.Qx81Zk", "P\tOld Caller\t$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA\n");
  ASSERT_EQ(::chmod(left.c_str(), 0600), 0);
  InetdServer server(args, unit_umask("systemd/ratlbone-telnet@.service"));
  HostCaller c(server.port(), true);
  ASSERT_TRUE(prompt(c, "Name: "));
  ASSERT_TRUE(c.send("  Ann Example  " + enter(true)));
  ASSERT_TRUE(prompt(c, "Password: "));
  // The host offered ECHO and SGA first, refused our NAWS once, and did not
  // answer our answers to its offers.
  const std::vector<std::string> offers{"\xff\xfb\x01", "\xff\xfb\x03", "\xff\xfc\x1f"};
  EXPECT_EQ(c.commands(), offers);
  EXPECT_EQ(c.raw().substr(0, 6), "\xff\xfb\x01\xff\xfb\x03");
  // A telnet command in the middle of the password is not part of it.
  ASSERT_TRUE(c.send("secret\xff\xf1" "pass" + enter(true)));
  ASSERT_TRUE(prompt(c, "Password again: "));
  ASSERT_TRUE(c.send("secretpass" + enter(true)));
  ASSERT_TRUE(to_menu(c, f));
  EXPECT_EQ(c.raw().find("secret"), std::string::npos) << "the password was echoed";

  // The account: mode 600, an argon2id hash, the name as typed without blanks.
  struct stat st {};
  ASSERT_EQ(::stat(f.node.file("RATLBONE.ACC").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string acc = f.node.read_file("RATLBONE.ACC");
  EXPECT_EQ(acc.rfind("P\tAnn Example\t$argon2id$", 0), 0u) << acc;
  EXPECT_EQ(acc.find("secret"), std::string::npos);
  // The new account's write removed the killed writer's file.
  EXPECT_FALSE(f.node.exists("RATLBONE.ACC.Qx81Zk"));
  EXPECT_EQ(acc.find("Old Caller"), std::string::npos);
  // The drop file: telnet socket on descriptor 3, the name, the minutes, node 1.
  const std::vector<std::string> drop = split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"));
  ASSERT_EQ(drop.size(), 11u);
  EXPECT_EQ(drop[0], "2");
  EXPECT_EQ(drop[1], "3");
  EXPECT_EQ(drop[5], "Ann Example");
  EXPECT_EQ(drop[8], "25");
  EXPECT_EQ(drop[10], "1");

  c.hang_up();
  ASSERT_TRUE(server.wait_for_log("node 1, signed in as \"Ann Example\" (new), door exit 0", 20));
  EXPECT_EQ(server.log().find("secret"), std::string::npos);
  EXPECT_TRUE(group_writable(f, {"nodes", "nodes/1", "nodes/1/NODE.LCK", "nodes/1/DOOR32.SYS", "RATLBONE.DAT"}));
}

TEST(HostInetd, WrongPasswordsCostASecondAndTheThirdEndsTheCall) {
  DoorFolder f;
  // Five wrong ones would lock the name: here the call's own limit is tried.
  InetdServer server({"--via", "raw", "--name-tries", "10", f.path()});
  ASSERT_TRUE(first_call(server, f, "Bo", "correct horse"));
  ASSERT_TRUE(server.wait_for_log("signed in as \"Bo\" (new)", 20));

  // Two wrong, then right: the door starts. The name matches without case.
  // The right password typed straight after a wrong one, before the host
  // has said so, is thrown away with the pause: it is not the second try.
  {
    HostCaller c(server.port(), false);
    ASSERT_TRUE(sign_in(c, false, "bO", "wrong one"));
    ASSERT_TRUE(c.send("correct horse\r"));
    ASSERT_TRUE(prompt(c, "Wrong password."));
    ASSERT_TRUE(prompt(c, "Password: ", 2));
    ASSERT_TRUE(c.send("wrong two\r"));
    ASSERT_TRUE(prompt(c, "Password: ", 3));
    ASSERT_TRUE(c.send("correct horse\r"));
    ASSERT_TRUE(to_menu(c, f));
  }
  ASSERT_TRUE(server.wait_for_log("signed in as \"Bo\", door exit", 20));

  // Three wrong: goodbye.
  HostCaller c(server.port(), false);
  ASSERT_TRUE(sign_in(c, false, "Bo", "nope nope"));
  for (int n = 2; n <= 3; ++n) {
    ASSERT_TRUE(prompt(c, "Password: ", n));
    ASSERT_TRUE(c.send("nope nope\r"));
  }
  ASSERT_TRUE(c.wait_closed(15));
  EXPECT_TRUE(c.screen().contains("Wrong password again. Goodbye."));
  ASSERT_TRUE(server.wait_for_log("refused (3 wrong passwords)"));
  EXPECT_EQ(count(f.node.read_file("RATLBONE.ACC"), "\n"), 1);
}

TEST(HostInetd, NewPasswordsMustBeLongEnoughAndTypedTwiceAlike) {
  DoorFolder f;
  InetdServer server({"--via", "raw", f.path()});
  HostCaller c(server.port(), false);
  ASSERT_TRUE(prompt(c, "Name: "));
  // Control bytes and cursor keys do not enter a name; an overlong one stops at 30.
  ASSERT_TRUE(c.send("Cy\x01\x1b[D" + std::string(40, 'x') + "\r"));
  ASSERT_TRUE(prompt(c, "Password: "));
  EXPECT_TRUE(c.screen().contains("\"Cy" + std::string(28, 'x') + "\" is new here"));
  ASSERT_TRUE(c.send("short\r"));
  ASSERT_TRUE(prompt(c, "shorter than 8 characters"));
  ASSERT_TRUE(prompt(c, "Password: ", 2));
  ASSERT_TRUE(c.send("long enough\r"));
  ASSERT_TRUE(prompt(c, "Password again: "));
  ASSERT_TRUE(c.send("long enougH\r"));
  ASSERT_TRUE(prompt(c, "The two passwords differ."));
  ASSERT_TRUE(prompt(c, "Password: ", 3));
  ASSERT_TRUE(c.send("long enough\r"));
  ASSERT_TRUE(prompt(c, "Password again: ", 2));
  ASSERT_TRUE(c.send("long enough\r"));
  ASSERT_TRUE(to_menu(c, f));
}

TEST(HostInetd, TwoCallersPlayOnTwoNodesAndAThirdFindsTheTablesBusy) {
  DoorFolder f(/*multi_node=*/true);
  InetdServer server({"--via", "telnet", "--nodes", "2", f.path()});
  HostCaller a(server.port(), true);
  ASSERT_TRUE(sign_up(a, true, "Dee", "password-d"));
  ASSERT_TRUE(to_menu(a, f));
  HostCaller b(server.port(), true);
  ASSERT_TRUE(sign_up(b, true, "Eve", "password-e"));
  ASSERT_TRUE(to_menu(b, f));

  HostCaller c(server.port(), true);
  ASSERT_TRUE(c.wait_closed(15));
  EXPECT_TRUE(c.screen().contains("All the tables are busy. Please call again later."));
  ASSERT_TRUE(server.wait_for_log("no node, refused (all 2 nodes busy)"));

  // Both play: each goes from the menu to the board.
  ASSERT_TRUE(a.send("1"));
  ASSERT_TRUE(b.send("1"));
  for (HostCaller* p : {&a, &b})
    ASSERT_TRUE(p->wait_for([&] { return p->screen().contains("Your bankroll"); }, 30, "the board"));
  // A stake on each table, then both roll.
  for (HostCaller* p : {&a, &b}) {
    ASSERT_TRUE(p->send("B"));
    ASSERT_TRUE(p->wait_for_text("Stake $", 10));
    auto field_open = [&] {
      for (int col = 60; col <= 79; ++col)
        if (p->screen().cell(14, col).bg == 7) return true;
      return false;
    };
    ASSERT_TRUE(p->wait_for(field_open, 10, "the amount field"));
    ASSERT_TRUE(p->send("10\r\n"));
    ASSERT_TRUE(p->wait_for([&] { return p->screen().text_at(3, 1, 3) == "$10"; }, 10, "the stake"));
  }
  ASSERT_TRUE(a.send(" "));
  ASSERT_TRUE(b.send(" "));
  for (HostCaller* p : {&a, &b})
    ASSERT_TRUE(p->wait_for([&] { return p->screen().contains("THIS ROLL"); }, 20, "the roll"));
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"))[5], "Dee");
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/2/DOOR32.SYS"))[5], "Eve");

  // A node is free again once its call ends.
  a.hang_up();
  ASSERT_TRUE(server.wait_for_log("node 1, signed in as \"Dee\" (new), door exit", 30));
  HostCaller again(server.port(), true);
  ASSERT_TRUE(sign_in(again, true, "dee", "password-d"));
  ASSERT_TRUE(to_menu(again, f));
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"))[5], "Dee");
}

TEST(HostInetd, AReturningCallerFindsTheirRecord) {
  DoorFolder f;
  InetdServer server({"--via", "raw", f.path()});
  {
    HostCaller c(server.port(), false);
    ASSERT_TRUE(sign_up(c, false, "Flo", "password-f"));
    ASSERT_TRUE(to_menu(c, f));
    ASSERT_TRUE(quit_from_menu(c));
  }
  ASSERT_TRUE(server.wait_for_log("signed in as \"Flo\" (new), door exit 0", 20));
  std::vector<rb::PlayerRecord> players = f.node.players();
  ASSERT_EQ(players.size(), 1u);
  const auto first = players[0];

  HostCaller c(server.port(), false);
  ASSERT_TRUE(sign_in(c, false, "FLO", "password-f"));
  ASSERT_TRUE(to_menu(c, f));
  c.hang_up();
  ASSERT_TRUE(server.wait_for_log("signed in as \"Flo\", door exit 0", 20));
  players = f.node.players();
  ASSERT_EQ(players.size(), 1u) << "the caller got a second record";
  EXPECT_EQ(players[0].player_name, first.player_name);
}

TEST(HostInetd, ACallerWhoNeverAnswersIsCutOffAtTheNoInputLimit) {
  DoorFolder f;
  InetdServer server({"--via", "telnet", "--login-timeout", "1", f.path()});
  HostCaller c(server.port(), true);
  ASSERT_TRUE(prompt(c, "Name: "));
  ASSERT_TRUE(c.wait_closed(15));
  EXPECT_TRUE(c.screen().contains("No answer. Goodbye."));
  ASSERT_TRUE(server.wait_for_log("no node, refused (no answer)"));
  EXPECT_FALSE(f.node.exists("RATLBONE.ACC"));

  // Telnet commands are not keys: a client that only sends NOPs is cut off too.
  // Sends `bytes` every half second until the call ends (or 30 s pass).
  auto keep_sending = [](HostCaller& c, const std::string& bytes) {
    for (int i = 0; i < 60 && !c.closed(); ++i) {
      c.send(bytes);
      (void)c.wait_for([&] { return c.closed(); }, 0.5, "half a second");
    }
    return c.closed();
  };
  HostCaller nops(server.port(), true);
  ASSERT_TRUE(prompt(nops, "Name: "));
  ASSERT_TRUE(keep_sending(nops, "\xff\xf1"));
  EXPECT_TRUE(nops.screen().contains("No answer. Goodbye."));
  ASSERT_TRUE(server.wait_for_log("no node, refused (no answer)", 10, 2));

  // Nor does typing without ever answering keep the sign-in going: the whole
  // of it may take five times the no-input limit.
  HostCaller typist(server.port(), true);
  ASSERT_TRUE(prompt(typist, "Name: "));
  ASSERT_TRUE(keep_sending(typist, "x\b"));
  EXPECT_TRUE(typist.screen().contains("No answer. Goodbye."));
  ASSERT_TRUE(server.wait_for_log("no node, refused (no answer)", 10, 3));
}

TEST(HostInetd, AnAccountsFileThatCannotBeReadEndsTheCallWithAReason) {
  DoorFolder f;
  std::filesystem::create_directory(f.node.file("RATLBONE.ACC"));  // neither read nor replaced
  InetdServer server({"--via", "raw", f.path()});
  HostCaller c(server.port(), false);
  ASSERT_TRUE(prompt(c, "Name: "));
  ASSERT_TRUE(c.send("Hal\r"));
  ASSERT_TRUE(c.wait_closed(15));
  EXPECT_TRUE(c.screen().contains("Sorry, the door is out of order. Please tell the sysop."));
  ASSERT_TRUE(server.wait_for_log("no node, refused (error: "));
}

TEST(HostInetd, MoreThanOneNodeNeedsMultiNodeOn) {
  DoorFolder f(/*multi_node=*/false);
  InetdServer server({"--via", "raw", "--nodes", "3", f.path()});
  HostCaller c(server.port(), false);
  ASSERT_TRUE(c.wait_closed(15));
  EXPECT_TRUE(c.screen().contains("set up for one node only"));
  ASSERT_TRUE(server.wait_for_log("3 nodes need multi-node on"));
  ASSERT_TRUE(server.wait_for_log("refused (multi-node is off)"));
}

// A caller that sends and never reads: a small receive window, and typing
// as fast as the line takes it, so the host's echo fills the line.
class DeafCaller {
 public:
  explicit DeafCaller(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int small = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~DeafCaller() { ::close(fd_); }
  // Types for `seconds`, as much as the line takes.
  void type_for(double seconds) {
    const std::string keys(65536, 'x');
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      if (::send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN) return;
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 50);
    }
  }

 private:
  int fd_ = -1;
};

TEST(HostInetdOpenInternet, ACallerWhoNeverReadsIsCutOffAndTheNextPlaysOnTheOneNode) {
  DoorFolder f;
  InetdServer server({"--via", "telnet", "--nodes", "1", "--login-timeout", "4", f.path()});
  DeafCaller deaf(server.port());
  // Its host gives up on the writes it cannot make within the no-input
  // limit (4 s) of the line filling, while the caller is still connected
  // and still typing: well before the 20 s the whole sign-in may take,
  // with room for a loaded machine.
  std::atomic<bool> stop{false};
  std::thread typing([&] {
    for (int i = 0; i < 30 && !stop; ++i) deaf.type_for(1);
  });
  const bool cut_off = server.wait_for_log("refused (no answer)", 14);
  stop = true;
  typing.join();
  ASSERT_TRUE(cut_off) << "not cut off within 14 s";
  HostCaller c(server.port(), true);
  ASSERT_TRUE(sign_up(c, true, "Kit", "password-k"));
  ASSERT_TRUE(to_menu(c, f));
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"))[5], "Kit");
}

TEST(HostInetdOpenInternet, SilentConnectionsTakeNoNodeAndTheNodeIsFreeBeforeTheLinger) {
  DoorFolder f;
  InetdServer server({"--via", "raw", "--nodes", "1", f.path()});
  std::vector<std::unique_ptr<HostCaller>> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(std::make_unique<HostCaller>(server.port(), false));
    ASSERT_TRUE(prompt(*silent.back(), "Name: "));
  }
  {
    HostCaller c(server.port(), false);
    ASSERT_TRUE(sign_up(c, false, "Lou", "password-l"));
    ASSERT_TRUE(to_menu(c, f));
    // While it plays, a fifth is told at once.
    HostCaller busy(server.port(), false);
    ASSERT_TRUE(busy.wait_closed(15));
    EXPECT_TRUE(busy.screen().contains("All the tables are busy. Please call again later."));
    EXPECT_FALSE(busy.screen().contains("Name:"));
    // The door ends; the caller keeps the line open, and calls straight back.
    ASSERT_TRUE(c.send("4"));
    ASSERT_TRUE(c.wait_for_text("Y", 10));
    ASSERT_TRUE(c.send("Y"));
    ASSERT_TRUE(server.wait_for_log("signed in as \"Lou\" (new), door exit 0", 20));
    HostCaller back(server.port(), false);
    ASSERT_TRUE(sign_in(back, false, "lou", "password-l"));
    ASSERT_TRUE(to_menu(back, f));
  }
  ASSERT_TRUE(server.wait_for_log("signed in as \"Lou\", door exit", 20));
  // A node taken after the name: a caller who signed in while the last
  // one went is told the tables are busy.
  HostCaller late(server.port(), false);
  ASSERT_TRUE(prompt(late, "Name: "));
  HostCaller first(server.port(), false);
  ASSERT_TRUE(sign_in(first, false, "Lou", "password-l"));
  ASSERT_TRUE(to_menu(first, f));
  ASSERT_TRUE(sign_up(late, false, "Mae", "password-m"));
  ASSERT_TRUE(late.wait_closed(15));
  EXPECT_TRUE(late.screen().contains("All the tables are busy. Please call again later."));
  ASSERT_TRUE(server.wait_for_log("no node, refused (all 1 nodes busy)", 10));
}

TEST(HostInetdOpenInternet, OneAccountHoldsOneNodeAndNobodyKeepsItAtTheTitle) {
  DoorFolder f(/*multi_node=*/true);
  InetdServer server({"--via", "telnet", "--nodes", "3", "--login-timeout", "10", f.path()});
  HostCaller ann(server.port(), true);
  ASSERT_TRUE(sign_up(ann, true, "Ann", "password-a"));
  ASSERT_TRUE(to_menu(ann, f));
  HostCaller bo(server.port(), true);
  ASSERT_TRUE(sign_up(bo, true, "Bo", "password-b"));
  ASSERT_TRUE(bo.wait_for_text("Press Any Key", 20));
  // A name in play, at the title or at a table: a second call of it is
  // turned away for that, before it looks for a node.
  struct Again {
    const char* typed;
    const char* logged;
  } calls[] = {{"bo", "no node, refused (\"Bo\" already at a table)"},
               {"  ANN ", "no node, refused (\"Ann\" already at a table)"}};
  for (const Again& a : calls) {
    HostCaller again(server.port(), true);
    ASSERT_TRUE(sign_in(again, true, a.typed, a.typed[0] == 'b' ? "password-b" : "password-a"));
    ASSERT_TRUE(again.wait_closed(15));
    EXPECT_TRUE(again.screen().contains("You are already at a table on another node.")) << again.dump();
    ASSERT_TRUE(server.wait_for_log(a.logged, 10));
  }
  EXPECT_EQ(server.log().find("nodes busy"), std::string::npos) << server.log();
  // Bo never pressed a key at the title: he is let go within the login
  // timeout, not the door's five idle minutes, and his node is free again.
  ASSERT_TRUE(bo.wait_closed(60));
  EXPECT_TRUE(bo.screen().contains("No answer. Goodbye.")) << bo.dump();
  ASSERT_TRUE(server.wait_for_log("node 2, signed in as \"Bo\" (new), door exit", 20));
  HostCaller back(server.port(), true);
  ASSERT_TRUE(sign_in(back, true, "Bo", "password-b"));
  ASSERT_TRUE(to_menu(back, f));
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/2/DOOR32.SYS"))[5], "Bo");
}

// Wrong passwords for a name, spread over calls.
::testing::AssertionResult wrong_ones(HostCaller& c, const std::string& name, int n) {
  if (auto r = sign_in(c, false, name, "not it at all"); !r) return r;
  for (int i = 2; i <= n; ++i) {
    if (auto r = prompt(c, "Password: ", i); !r) return r;
    if (auto r = c.send("not it at all\r"); !r) return r;
  }
  return prompt(c, "Wrong password.", n);
}

// The hosts' wall clock read from a file the test rewrites ("+N" seconds
// ahead), so a lock is waited out by moving the clock on.
std::vector<std::string> clock_file_env(const std::string& stamp) {
  std::ofstream(stamp) << "+0\n";
  return {"LD_PRELOAD=" + faketime_library(), "FAKETIME_TIMESTAMP_FILE=" + stamp, "FAKETIME_NO_CACHE=1",
          "FAKETIME_DONT_FAKE_MONOTONIC=1"};
}

TEST(HostInetdOpenInternet, WrongPasswordsFromManyCallsLockTheNameUntilTheLockTime) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  DoorFolder f;
  const std::string stamp = f.node.file("clock.txt");
  InetdServer server({"--via", "raw", "--lock-time", "600", f.path()}, "127.0.0.1", clock_file_env(stamp));
  ASSERT_TRUE(first_call(server, f, "Ivy", "password-i"));
  ASSERT_TRUE(server.wait_for_log("door exit", 20));
  for (int call = 0; call < 2; ++call) {
    HostCaller c(server.port(), false);
    ASSERT_TRUE(wrong_ones(c, call ? "IVY" : "ivy", 2));
  }
  {
    // The fifth wrong one locks the name.
    HostCaller c(server.port(), false);
    ASSERT_TRUE(sign_in(c, false, "Ivy", "still not it"));
    ASSERT_TRUE(c.wait_closed(15));
    EXPECT_TRUE(c.screen().contains("Too many wrong passwords for this name. Please try again later."));
  }
  {
    // The right password is refused too while it lasts.
    HostCaller c(server.port(), false);
    ASSERT_TRUE(sign_in(c, false, "Ivy", "password-i"));
    ASSERT_TRUE(c.wait_closed(15));
    EXPECT_TRUE(c.screen().contains("Too many wrong passwords for this name. Please try again later."));
    EXPECT_FALSE(c.screen().contains("Wrong password"));
  }
  ASSERT_TRUE(server.wait_for_log("refused (name locked)"));
  EXPECT_EQ(count(server.log(), "locked \"Ivy\""), 1) << server.log();
  EXPECT_EQ(run_output("sqlite3 " + f.node.file("RATLBONE.TRY") + " \"SELECT kind, key FROM lock\""), "K|IVY\n")
      << "locked for its own address, where it signed up";
  // Once it is over, the right password is the way in again.
  std::ofstream(stamp) << "+601\n";
  HostCaller c(server.port(), false);
  ASSERT_TRUE(sign_in(c, false, "Ivy", "password-i"));
  ASSERT_TRUE(to_menu(c, f));
}

TEST(HostInetdOpenInternet, WrongPasswordsFromOneAddressRefuseItsCallsUntilTheLockTime) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  DoorFolder f;
  const std::string stamp = f.node.file("clock.txt");
  InetdServer server({"--via", "raw", "--address-tries", "3", "--lock-time", "600", f.path()}, "127.0.0.1",
                     clock_file_env(stamp));
  for (const char* name : {"Jo", "Jay"}) {
    ASSERT_TRUE(first_call(server, f, name, "password-j"));
    ASSERT_TRUE(server.wait_for_log("signed in as \"" + std::string(name) + "\" (new), door exit", 20));
  }
  {
    HostCaller c(server.port(), false);
    ASSERT_TRUE(wrong_ones(c, "Jo", 2));
  }
  // A call from the same address waits at its password prompt meanwhile.
  HostCaller waiting(server.port(), false);
  ASSERT_TRUE(prompt(waiting, "Name: "));
  ASSERT_TRUE(waiting.send("Jo\r"));
  ASSERT_TRUE(prompt(waiting, "Password: "));
  {
    HostCaller c(server.port(), false);
    ASSERT_TRUE(sign_in(c, false, "Jay", "nope nope"));
    ASSERT_TRUE(c.wait_closed(15));
    EXPECT_TRUE(c.screen().contains("Too many wrong passwords from your address. Please try again later."));
  }
  ASSERT_TRUE(server.wait_for_log("locked 127.0.0.1"));
  // The waiting call's next password, right as it is, is not compared.
  ASSERT_TRUE(waiting.send("password-j\r"));
  ASSERT_TRUE(waiting.wait_closed(15));
  EXPECT_TRUE(waiting.screen().contains("Too many wrong passwords from your address.")) << waiting.dump();
  // New calls are refused before a prompt, each with a line that names the address.
  for (int i = 0; i < 2; ++i) {
    HostCaller c(server.port(), false);
    ASSERT_TRUE(c.wait_closed(15));
    EXPECT_TRUE(c.screen().contains("Too many wrong passwords from your address."));
    EXPECT_FALSE(c.screen().contains("Name:"));
  }
  ASSERT_TRUE(server.wait_for_log("raw call from 127.0.0.1:", 10));
  ASSERT_TRUE(server.wait_for_log("no node, refused (address locked)", 15, 3)) << server.log();
  std::ofstream(stamp) << "+601\n";
  HostCaller c(server.port(), false);
  ASSERT_TRUE(sign_in(c, false, "Jo", "password-j"));
  ASSERT_TRUE(to_menu(c, f));
}

TEST(HostInetdOpenInternet, NamesFoldTheirBlanksAndPasswordsAreEveryByteTyped) {
  DoorFolder f;
  InetdServer telnet({"--via", "telnet", f.path()});
  InetdServer raw({"--via", "raw", "--name-tries", "50", f.path()});
  const std::string munich = "M\xc3\xbcnchen2024";
  {
    // Eight accented letters are eight characters; IAC IAC is one 255.
    HostCaller c(telnet.port(), true);
    ASSERT_TRUE(sign_up(c, true, "Alice   Able", munich + "\xff\xff"));
    ASSERT_TRUE(to_menu(c, f));
  }
  ASSERT_TRUE(telnet.wait_for_log("signed in as \"Alice Able\" (new)", 20));
  {
    HostCaller c(raw.port(), false);
    ASSERT_TRUE(prompt(c, "Name: "));
    ASSERT_TRUE(c.send(" alice  ABLE \r"));
    ASSERT_TRUE(prompt(c, "Password: "));
    EXPECT_FALSE(c.screen().contains("is new here"));
    ASSERT_TRUE(c.send("Mnchen2024\xff\r"));  // the 8-bit byte left out
    ASSERT_TRUE(prompt(c, "Wrong password."));
    ASSERT_TRUE(prompt(c, "Password: ", 2));
    ASSERT_TRUE(c.send(munich + "\r"));  // and the 255
    ASSERT_TRUE(prompt(c, "Wrong password.", 2));
    ASSERT_TRUE(prompt(c, "Password: ", 3));
    ASSERT_TRUE(c.send(munich + "\xff\r"));
    ASSERT_TRUE(to_menu(c, f));
  }
  ASSERT_TRUE(raw.wait_for_log("signed in as \"Alice Able\", door exit", 20));
  HostCaller c(raw.port(), false);
  ASSERT_TRUE(prompt(c, "Name: "));
  ASSERT_TRUE(c.send("Long Pass\r"));
  ASSERT_TRUE(prompt(c, "Password: "));
  ASSERT_TRUE(c.send(std::string(129, 'p') + "\r"));  // refused, not cut to 128
  ASSERT_TRUE(prompt(c, "That is longer than 128 characters."));
  ASSERT_TRUE(prompt(c, "Password: ", 2));
  std::string accented;
  for (int i = 0; i < 128; ++i) accented += "\xc3\xa9";
  ASSERT_TRUE(c.send(accented + "\r"));
  ASSERT_TRUE(prompt(c, "Password again: "));
  ASSERT_TRUE(c.send(accented + "\r"));
  ASSERT_TRUE(to_menu(c, f));
  EXPECT_EQ(count(f.node.read_file("RATLBONE.ACC"), "\n"), 2);
}

TEST(HostInetdOpenInternet, ACallerOfAHostThatCannotStartIsToldSo) {
  DoorFolder f;
  InetdServer server({"--via", "raw", "--nodes", "0", f.path()});
  HostCaller c(server.port(), false);
  ASSERT_TRUE(c.wait_closed(15));
  EXPECT_TRUE(c.screen().contains("The door is not set up right; please tell the sysop."));
  ASSERT_TRUE(server.wait_for_log("--nodes needs a number from 1 to 99999"));
}

TEST(HostXinetd, TheRecipeServesATelnetCallerAndKeepsTheLogOffTheLine) {
  DoorFolder f(/*multi_node=*/true);  // the recipe hosts 4 nodes
  Xinetd server(recipe("xinetd/ratlbone", {{"user            = ratlbone", "user            = root"},
                                           {"group           = ratlbone", "group           = root"},
                                           {"/usr/local/bin/ratlbone-host", RB_HOST_BINARY},
                                           {"/var/lib/ratlbone", f.path()}}));
  HostCaller c(server.port(), true);
  ASSERT_TRUE(sign_up(c, true, "Gus", "password-g")) << server.log();
  ASSERT_TRUE(to_menu(c, f));
  // xinetd hands the socket over as standard error too: the host's log line
  // must not reach the caller.
  c.hang_up();
  EXPECT_EQ(c.raw().find("ratlbone-host:"), std::string::npos);
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"))[5], "Gus");
  EXPECT_TRUE(group_writable(f, {"nodes", "nodes/1", "nodes/1/NODE.LCK", "nodes/1/DOOR32.SYS"}));
}

TEST(HostXinetd, CallersHoldingTheSignInFromTenAddressesKeepNobodyOut) {
  DoorFolder f(/*multi_node=*/true);
  Xinetd server(recipe("xinetd/ratlbone", {{"user            = ratlbone", "user            = root"},
                                           {"group           = ratlbone", "group           = root"},
                                           {"/usr/local/bin/ratlbone-host", RB_HOST_BINARY},
                                           {"/var/lib/ratlbone", f.path()}}));
  // Ten addresses open six connections each, as fast as they can: five
  // each reach the sign-in and sit there, the sixth is over per_source.
  std::vector<std::unique_ptr<Crowd>> held;
  for (int a = 11; a <= 20; ++a) held.push_back(std::make_unique<Crowd>(server.port(), 6, "127.0.0." + std::to_string(a)));
  int at_sign_in = 0, turned_away = 0;
  for (auto& c : held) {
    at_sign_in += c->wait_for_text("Name: ", 30);
    turned_away += c->wait_closed(0);
  }
  EXPECT_EQ(at_sign_in, 50) << server.log();
  EXPECT_EQ(turned_away, 10) << server.log();
  // A caller from another address signs up and plays all the same.
  HostCaller c(server.port(), true);
  ASSERT_TRUE(sign_up(c, true, "Ida", "password-i")) << server.log();
  ASSERT_TRUE(to_menu(c, f));
  EXPECT_EQ(server.log().find("Deactivating"), std::string::npos) << server.log();
}

TEST(HostCommandLine, HelpVersionAndUnknownOptions) {
  const std::string host = RB_HOST_BINARY;
  // Help and version on standard output, status 0, before anything else.
  const std::string help = run_output(host + " --help /no/such/folder; echo status=$?");
  EXPECT_NE(help.find("Usage: ratlbone-host"), std::string::npos);
  EXPECT_NE(help.find("status=0"), std::string::npos);
  EXPECT_NE(run_output(host + " -h; echo status=$?").find("status=0"), std::string::npos);
  const std::string version = run_output(host + " --version; echo status=$?");
  EXPECT_EQ(version.rfind("ratlbone-host (Rattle-Bones) ", 0), 0u) << version;
  EXPECT_NE(version.find("status=0"), std::string::npos);
  const std::string bad = run_output(host + " --frobnicate /tmp 2>&1; echo status=$?");
  EXPECT_EQ(bad, "ratlbone-host: unknown option --frobnicate (see ratlbone-host --help)\nstatus=2\n");
}

TEST(HostCommandLine, HashesTheMemoryCannotHoldAreRefusedNamingWhatFits) {
  // 1024 hashes take 64 GiB: more than this machine has free.
  const std::string out = run_output(std::string(RB_HOST_BINARY) + " --hashes 1024 /tmp 2>&1; echo status=$?");
  EXPECT_EQ(out.rfind("ratlbone-host: --hashes 1024 needs 65536 MiB, but ", 0), 0u) << out;
  EXPECT_NE(out.find(" MiB are available: at most "), std::string::npos) << out;
  EXPECT_NE(out.find(" fit\nstatus=2\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace e2e

#endif  // RB_HOST_BINARY
