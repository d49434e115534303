// ratlbone-host behind a real sshd (ForceCommand in a Match block), played
// with the real ssh client on a pty: the login name as the player's name,
// and one shared login where each public key keeps the name it chose.
#include <sys/stat.h>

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
                          {{"Match Group ratlbone", "Match User root"},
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
  }
  // The first key comes back: no question, the same name.
  auto d = ssh_caller(server, k1);
  ASSERT_TRUE(to_menu(*d, f));
  EXPECT_FALSE(d->screen().contains("Name:"));
  EXPECT_EQ(split_crlf(f.node.read_file("nodes/1/DOOR32.SYS"))[5], "Keyed One");
}

}  // namespace
}  // namespace e2e

#endif  // RB_HOST_BINARY
