// ratlbone-host behind a real sshd (ForceCommand in a Match block), played
// with the real ssh client on a pty: the login name as the player's name,
// and one shared login where each public key keeps the name it chose.
#include <pwd.h>
#include <sys/stat.h>

#include <cctype>

#include <string>

#include <gtest/gtest.h>

#include "e2e/host_support.h"
#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"

#ifdef RB_HOST_BINARY  // built with ratlbone-host (libsodium present)

namespace e2e {
namespace {

std::unique_ptr<Door> ssh_caller(const SshServer& server, const std::string& key) {
  DoorOptions o;
  o.binary = "/usr/bin/ssh";
  o.args = server.client_args(key);
  o.link = CallerLink::Pty;
  o.caller_rows = 24;
  o.screen_input = Terminal::Input::Cp437;
  return std::make_unique<Door>(o);
}

::testing::AssertionResult to_menu(Door& d, const DoorFolder& f) {
  const Steps steps(f.node, f.cfg);
  return title_to_menu(d, steps);
}

TEST(HostSsh, TheLoginNameIsThePlayersName) {
  DoorFolder f;
  SshServer server(recipe("sshd/ratlbone-callers.conf",
                          {{"Match Group ratlbone User *,!play", "Match User root"},
                           {"/usr/local/bin/ratlbone-host --via ssh --nodes 4 /var/lib/ratlbone",
                            std::string(RB_HOST_BINARY) + " --via ssh --minutes 30 " + f.node.path()}}));
  const std::string key = server.add_client_key("caller");
  auto d = ssh_caller(server, key);
  ASSERT_TRUE(to_menu(*d, f)) << server.log();
  const std::vector<std::string> drop = split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"));
  ASSERT_EQ(drop.size(), 11u);
  EXPECT_EQ(drop[0], "1");  // a plain byte stream: the pty
  EXPECT_EQ(drop[1], "3");
  EXPECT_EQ(drop[5], "root");
  EXPECT_EQ(drop[8], "30");
  EXPECT_FALSE(f.node.exists("RATLBONE.ACC"));
  d->hang_up();
  d->wait_exit(10);
  // Each caller is a system account of the group: the next one (another
  // account) must be able to take the node and write what this one made.
  for (const char* made : {"nodes", "nodes/1", "nodes/1/NODE.LCK", "nodes/1/DOOR32.SYS", "RATLBONE.DAT"}) {
    struct stat st {};
    ASSERT_EQ(::stat((f.node.path() + "/" + made).c_str(), &st), 0) << made;
    EXPECT_TRUE(st.st_mode & S_IWGRP) << made << " is not writable by the callers' group";
  }
}

TEST(HostSsh, NobodySignsUpUnderAnSshLoginThatHasNotPlayedYet) {
  // The door folder's group is the test's own, so its login is one of the
  // per-caller recipe's: it has never played here.
  DoorFolder f;
  const passwd* me = ::getpwuid(::geteuid());
  ASSERT_TRUE(me);
  const std::string login = me->pw_name;
  ASSERT_FALSE(f.node.exists("RATLBONE.SSH"));
  InetdServer telnet({"--via", "telnet", f.node.path()});
  HostCaller c(telnet.port(), true);
  ASSERT_TRUE(c.wait_for_text("Name:", 15));
  std::string shouted = login;
  for (char& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ASSERT_TRUE(c.send(" " + shouted + "\r\n"));
  ASSERT_TRUE(c.wait_for_text("That name belongs to a caller who signs in over SSH.", 10));
  EXPECT_FALSE(c.screen().contains("is new here"));
  ASSERT_TRUE(c.send("Not A Login\r\n"));
  ASSERT_TRUE(c.wait_for_text("is new here", 10));
  c.hang_up();
  EXPECT_FALSE(f.node.exists("RATLBONE.ACC"));
}

TEST(HostSsh, WithKeysEachKeyKeepsTheNameItChose) {
  DoorFolder f;
  // The public recipe: any key is let in, none is listed anywhere.
  SshServer server(recipe("sshd/ratlbone-public.conf",
                          {{"Match User play", "Match User root"},
                           {"/usr/local/bin/ratlbone-host --via ssh --keys --nodes 4 /var/lib/ratlbone",
                            std::string(RB_HOST_BINARY) + " --via ssh --keys " + f.node.path()}}));
  const std::string k1 = server.add_client_key("first");
  const std::string k2 = server.add_client_key("second");
  {
    auto d = ssh_caller(server, k1);
    ASSERT_TRUE(d->wait_for_text("Name:", 15)) << server.log();
    ASSERT_TRUE(d->send("Keyed One\r"));
    ASSERT_TRUE(to_menu(*d, f));
    d->hang_up();
    d->wait_exit(10);
    ASSERT_TRUE(wait_node_free(f, 1));  // the one node: the next call needs it
  }
  const std::string acc = f.node.read_file("RATLBONE.ACC");
  EXPECT_EQ(acc, "K\tKeyed One\t" + server.fingerprint(k1) + "\n");
  {
    // Another key cannot take the name, in any case.
    auto d = ssh_caller(server, k2);
    ASSERT_TRUE(d->wait_for_text("Name:", 15));
    ASSERT_TRUE(d->send("keyed one\r"));
    ASSERT_TRUE(d->wait_for_text("That name is taken; choose another.", 10));
    ASSERT_TRUE(d->send("Second Key\r"));
    ASSERT_TRUE(to_menu(*d, f));
    EXPECT_EQ(split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"))[5], "Second Key");
    d->hang_up();
    d->wait_exit(10);
    ASSERT_TRUE(wait_node_free(f, 1));
  }
  // The first key comes back: no question, the same name.
  auto d = ssh_caller(server, k1);
  ASSERT_TRUE(to_menu(*d, f));
  EXPECT_FALSE(d->screen().contains("Name:"));
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"))[5], "Keyed One");
}

TEST(HostSsh, BothRecipesOnOneFolderShareOneNameSpaceWithTelnet) {
  DoorFolder f(/*multi_node=*/true);
  const std::string host = RB_HOST_BINARY;
  SshServer callers(recipe("sshd/ratlbone-callers.conf",
                           {{"Match Group ratlbone User *,!play", "Match User root"},
                            {"/usr/local/bin/ratlbone-host", host}, {"/var/lib/ratlbone", f.node.path()}}));
  SshServer keyed(recipe("sshd/ratlbone-public.conf",
                         {{"Match User play", "Match User root"},
                          {"/usr/local/bin/ratlbone-host", host}, {"/var/lib/ratlbone", f.node.path()}}));
  InetdServer telnet({"--via", "telnet", "--nodes", "4", f.node.path()});
  {
    // The per-caller recipe first: the login name plays, and is kept.
    auto d = ssh_caller(callers, callers.add_client_key("own"));
    ASSERT_TRUE(to_menu(*d, f)) << callers.log();
    d->hang_up();
    d->wait_exit(10);
  }
  EXPECT_EQ(f.node.read_file("RATLBONE.SSH"), "root\n");
  {
    // A telnet caller cannot take it, in any case or spacing; another name plays.
    HostCaller c(telnet.port(), true);
    ASSERT_TRUE(c.wait_for_text("Name:", 15));
    ASSERT_TRUE(c.send(" ROOT \r\n"));
    ASSERT_TRUE(c.wait_for_text("That name belongs to a caller who signs in over SSH.", 10));
    ASSERT_TRUE(c.send("Tel Caller\r\n"));
    ASSERT_TRUE(c.wait_for_text("Password:", 10));
    ASSERT_TRUE(c.send("password-t\r\n"));
    ASSERT_TRUE(c.wait_for_text("Password again:", 10));
    ASSERT_TRUE(c.send("password-t\r\n"));
    ASSERT_TRUE(c.wait_for([&] { return c.screen().contains("Press Any Key"); }, 20, "the door's title"));
  }
  ASSERT_TRUE(telnet.wait_for_log("signed in as \"Tel Caller\" (new), door exit", 20));
  // Nor can a new key, nor take the telnet caller's name.
  auto d = ssh_caller(keyed, keyed.add_client_key("shared"));
  ASSERT_TRUE(d->wait_for_text("Name:", 15)) << keyed.log();
  ASSERT_TRUE(d->send("root\r"));
  ASSERT_TRUE(d->wait_for_text("That name is taken; choose another.", 10));
  ASSERT_TRUE(d->send("tel caller\r"));
  auto refused_twice = [&] {
    const std::string t = d->screen().text();
    return t.find("That name is taken") != t.rfind("That name is taken");
  };
  ASSERT_TRUE(d->wait_for(refused_twice, 10, "the second refusal"));
  ASSERT_TRUE(d->send("Keyed Caller\r"));
  ASSERT_TRUE(to_menu(*d, f));
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"))[5], "Keyed Caller");
}

}  // namespace
}  // namespace e2e

#endif  // RB_HOST_BINARY
