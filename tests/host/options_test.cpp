/*
 * Feeds argument lists to parse_options and checks the Parsed that comes back: its action first,
 * then either the options or the error text. No process is started and no folder is opened by the
 * tests themselves, so paths such as /d are only words to parse. The accepted lists and the
 * refused ones together mark the limits of a value and which options may go together, so a changed
 * rule usually touches both tests.
 */
#include "host/options.h"

#include <gtest/gtest.h>

namespace rb::host {
namespace {

using A = Parsed::Action;

TEST(HostOptions, HelpAndVersionWinOverEverythingElse) {
  // The bad option stands before --help, so a parser that gave up at its first error would fail
  // here.
  EXPECT_EQ(parse_options({"--bogus", "--help"}).action, A::Help);
  EXPECT_EQ(parse_options({"-h"}).action, A::Help);
  // --nodes 0 is an error by itself, as UsageErrors checks, yet --version after it still wins.
  EXPECT_EQ(parse_options({"--nodes", "0", "--version"}).action, A::Version);
  EXPECT_NE(help_text().find("--via telnet|raw|ssh"), std::string::npos);
  EXPECT_EQ(version_text().rfind("ratlbone-host ", 0), 0u);
}

TEST(HostOptions, ReadsEveryOption) {
  // Both spellings of a value are mixed, "--nodes=4" and "--minutes 30". --keys takes no value, so
  // the word after it must still be read as an option; it is accepted here because the call comes
  // via ssh.
  const Parsed p = parse_options({"--via", "ssh", "--nodes=4", "--minutes", "30", "--keys",
                                  "--login-timeout", "5", "/srv/door"});
  ASSERT_EQ(p.action, A::Run) << p.error;
  EXPECT_EQ(p.options.via, Via::Ssh);
  EXPECT_EQ(p.options.nodes, 4);
  EXPECT_EQ(p.options.minutes, 30);
  EXPECT_TRUE(p.options.keys);
  EXPECT_EQ(p.options.login_timeout, 5);
  EXPECT_EQ(p.options.door_dir, "/srv/door");

  const Parsed r = parse_options({"--via=rlogin", "--boards", "/etc/ratlbone/boards", "/srv/door"});
  ASSERT_EQ(r.action, A::Run) << r.error;
  EXPECT_EQ(r.options.via, Via::Rlogin);
  EXPECT_EQ(r.options.boards, "/etc/ratlbone/boards");

  const Parsed g = parse_options({"--nodes", "1000", "--hashes", "2", "--name-tries", "3", "--address-tries=40",
                                  "--try-window", "60", "--lock-time", "30", "/d"});
  ASSERT_EQ(g.action, A::Run) << g.error;
  EXPECT_EQ(g.options.nodes, 1000);
  EXPECT_EQ(g.options.hashes, 2);
  EXPECT_EQ(g.options.guard.name_tries, 3);
  EXPECT_EQ(g.options.guard.address_tries, 40);
  EXPECT_EQ(g.options.guard.window, 60);
  EXPECT_EQ(g.options.guard.lock_time, 30);

  const Parsed fr = parse_options({"--via", "raw", "--front", "127.0.0.1,fd00::/64", "--front=10.8.0.0/24",
                                   "--name-hour-tries", "12", "/d"});
  ASSERT_EQ(fr.action, A::Run) << fr.error;
  EXPECT_TRUE(fr.options.fronts.holds("127.0.0.1"));
  EXPECT_TRUE(fr.options.fronts.holds("fd00::77"));
  EXPECT_TRUE(fr.options.fronts.holds("10.8.0.200"));
  EXPECT_FALSE(fr.options.fronts.holds("10.9.0.1"));
  EXPECT_EQ(fr.options.guard.name_hour_tries, 12);

  const Parsed d = parse_options({"/srv/door"});
  ASSERT_EQ(d.action, A::Run);
  EXPECT_EQ(d.options.via, Via::Telnet);
  EXPECT_EQ(d.options.nodes, 1);
  EXPECT_EQ(d.options.minutes, 60);
  EXPECT_EQ(d.options.login_timeout, 60);
  // Zero can only be the default: "--hashes 0" typed out is refused below.
  EXPECT_EQ(d.options.hashes, 0) << "fitted to the machine";
  EXPECT_EQ(d.options.guard.name_tries, 5);
  EXPECT_EQ(d.options.guard.address_tries, 20);
  EXPECT_EQ(d.options.guard.window, 900);
  EXPECT_EQ(d.options.guard.lock_time, 900);
  EXPECT_EQ(d.options.guard.name_hour_tries, 20);
  EXPECT_TRUE(d.options.fronts.empty());
}

TEST(HostOptions, UsageErrors) {
  // Some faults lie in the combination: --keys with /d alone fails because the default is telnet,
  // and --boards needs rlogin. In "--name-tries /d" the folder stands where the number belongs.
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate", "/d"},        {"-x", "/d"},           {},
      {"--via", "serial", "/d"},     {"--via"},              {"--nodes", "0", "/d"},
      {"--nodes", "100000", "/d"},     {"--nodes", "2x", "/d"}, {"--minutes", "-5", "/d"},
      {"--keys", "/d"},              {"/a", "/b"},            {"--keys=yes", "--via", "ssh", "/d"},
      {"--boards", "/b", "/d"},      {"--via", "rlogin", "--boards"}, {"--via", "rlogin", "--keys", "/d"},
      {"--hashes", "0", "/d"},       {"--name-tries", "/d"},  {"--lock-time", "0", "/d"},
      {"--try-window", "1h", "/d"},  {"--address-tries", "-1", "/d"},
      {"--front", "/d"},             {"--front", "127.0.0.1,", "/d"}, {"--front", "example.org", "/d"},
      {"--name-hour-tries", "0", "/d"},
  };
  for (const auto& args : bad) {
    const Parsed p = parse_options(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(p.action, A::Error) << joined;
    EXPECT_FALSE(p.error.empty());
    // The error must stay a single line.
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
  EXPECT_EQ(parse_options({"--frobnicate", "/d"}).error, "unknown option --frobnicate");
}

}  // namespace
}  // namespace rb::host
