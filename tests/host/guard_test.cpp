#include "host/guard.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "host/accounts.h"
#include "host/caller_address.h"
#include "support/test_session.h"

namespace rb::host {
namespace {

using test::TempDir;
using V = Admission::Verdict;

constexpr int64_t T = 1'800'000'000;  // a moment of the wall clock

// The rules are, in order, wrong tries per name, wrong tries per address, the window in seconds
// and the lock in seconds. The lock file is the one the accounts file uses.
Guard guard_in(const TempDir& d, GuardRules r = {}) { return Guard(d.path(), d.path() + "/RATLBONE.ACC.LCK", r); }

// A password typed and found wrong: what it locked, or that it was refused.
struct Typed {
  V verdict;
  Strike sets;
};
Typed wrong(Guard& g, std::string_view name, std::string_view net, int64_t now) {
  const Admission a = g.admit(name, net, now);
  return {a.verdict, Guard::wrong(a)};
}
bool signs_in(Guard& g, std::string_view name, std::string_view net, int64_t now) {
  const Admission a = g.admit(name, net, now);
  g.right(a, now);
  return bool(a);
}

// Rows of a table of the file, read as any SQLite reader would.
int64_t rows(const TempDir& d, const std::string& where) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open((d.path() + "/" + Guard::kFileName).c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + where).c_str(), -1, &s, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  const int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

TEST(HostGuard, TheFifthWrongPasswordForANameLocksItAndLaterOnesNeitherStretchNorRetellIt) {
  TempDir d;
  Guard g = guard_in(d);
  for (int i = 0; i < 4; ++i) {
    const Typed t = wrong(g, "Ann Able", "10.0.0." + std::to_string(i), T + i);
    EXPECT_EQ(t.verdict, V::Open) << i;
    EXPECT_FALSE(t.sets.name_locked || t.sets.address_locked) << i;
  }
  EXPECT_EQ(g.name_locked("ann able", T + 4), 0);
  const Typed fifth = wrong(g, "ANN  ABLE ", "10.0.0.9", T + 5);  // another spelling, another address
  EXPECT_EQ(fifth.verdict, V::Open) << "the fifth is still compared";
  EXPECT_TRUE(fifth.sets.name_locked);
  EXPECT_FALSE(fifth.sets.address_locked);
  EXPECT_EQ(g.name_locked("Ann Able", T + 5), 900);
  // Wrong ones all through the lock, from anywhere: none is compared, none
  // tells of a lock again, and the end stays where the fifth put it.
  for (int64_t t = T + 6; t < T + 905; t += 50) {
    const Admission a = g.admit("Ann Able", "10.0.1." + std::to_string(t % 200), t);
    EXPECT_EQ(a.verdict, V::NameLocked) << t - T;
    EXPECT_EQ(a.seconds, T + 905 - t) << t - T;
    EXPECT_FALSE(a.sets.name_locked);
  }
  EXPECT_EQ(g.name_locked("Ann Able", T + 904), 1);
  EXPECT_EQ(g.name_locked("Bo", T + 5), 0) << "other names are free";
  EXPECT_EQ(g.name_locked("Ann Able", T + 905), 0) << "the lock ends";
  const Typed after = wrong(g, "Ann Able", "10.0.0.1", T + 905);
  EXPECT_EQ(after.verdict, V::Open);
  EXPECT_FALSE(after.sets.name_locked) << "a fresh count after the lock";
}

TEST(HostGuard, OnlyTheWindowCountsAndWhatIsPastItLeavesTheFileAtEveryWrite) {
  TempDir d;
  Guard g = guard_in(d, {3, 20, 60, 100, 1000, 60});
  wrong(g, "Bo", "", T);
  wrong(g, "Bo", "", T + 30);
  EXPECT_FALSE(wrong(g, "Bo", "", T + 61).sets.name_locked) << "the first fell out of the window";
  EXPECT_TRUE(wrong(g, "Bo", "", T + 62).sets.name_locked);
  EXPECT_EQ(rows(d, "wrong"), 3);
  EXPECT_EQ(rows(d, "lock"), 1);
  wrong(g, "Cy", "192.0.2.1", T + 500);
  EXPECT_EQ(rows(d, "wrong"), 1) << "only the last window is kept";
  EXPECT_EQ(rows(d, "lock"), 0) << "nor a lock that is over";
}

TEST(HostGuard, ARightPasswordTakesItsCountBackAndALockItWouldHaveSet) {
  TempDir d;
  Guard g = guard_in(d, {3, 20, 900, 900, 20, 3600});
  wrong(g, "Dee", "", T);
  wrong(g, "Dee", "", T + 1);
  const Admission third = g.admit("Dee", "", T + 2);  // counted as wrong until it proves right
  ASSERT_TRUE(third);
  EXPECT_TRUE(third.sets.name_locked);
  EXPECT_EQ(g.admit("Dee", "", T + 2).verdict, V::NameLocked) << "while it is compared, others wait out the lock";
  g.right(third, T + 3);
  EXPECT_EQ(g.name_locked("Dee", T + 3), 0);
  EXPECT_TRUE(wrong(g, "Dee", "", T + 4).sets.name_locked) << "the two wrong ones still count";
}

TEST(HostGuard, StrangersNeverLockOutAPlayerAtAnAddressHeSignedInFromAndAnHourHoldsTwentyInAll) {
  TempDir d;
  Guard g = guard_in(d);  // 5 in 900 s lock for 900 s; 20 an hour
  g.known_from("Alice Able", "127.0.0.1", T);  // her first call made the account
  ASSERT_TRUE(signs_in(g, "Alice Able", "2001:db8:7:7::/64", T + 1));  // and she came from home once

  // Attackers from a new address every time, as fast as the locks allow,
  // for three hours: she signs in from home whenever she likes.
  int strangers = 0, hers = 0, step = 0;
  for (int64_t t = T + 10; t < T + 10 + 3 * 3600; t += 7) {
    const Admission a = g.admit("Alice Able", "203.0.113." + std::to_string(t % 250), t);
    if (a) ++strangers;
    if (++step % 100 == 0) {
      ASSERT_TRUE(signs_in(g, "Alice Able", "2001:db8:7:7::/64", t)) << t - T;
      ++hers;
    }
  }
  EXPECT_GT(hers, 10);
  EXPECT_LE(strangers, 3 * 15) << "strangers share 15 of the hour's 20";
  EXPECT_GE(strangers, 3 * 5) << "yet a player at a new address is not shut out for good";

  // Her own addresses wrong too: the hour still holds 20 in all.
  TempDir e;
  Guard h = guard_in(e);
  h.known_from("Bo", "198.51.100.4", T);
  int compared = 0;
  for (int64_t t = T + 1; t < T + 3601; t += 3) {
    const bool home = (t / 3) % 2;
    if (h.admit("Bo", home ? "198.51.100.4" : "192.0.2." + std::to_string(t % 250), t)) ++compared;
  }
  EXPECT_LE(compared, 20);
  EXPECT_GE(compared, 15);
}

TEST(HostGuard, AnAddressLocksAfterItsOwnCountWhateverTheNamesAndIsCheckedAtEveryPassword) {
  TempDir d;
  Guard g = guard_in(d, {100, 3, 900, 900, 1000, 3600});
  const std::string net = address_net("192.0.2.7");
  EXPECT_FALSE(wrong(g, "A", net, T).sets.address_locked);
  // A second call from it waits at its password prompt meanwhile.
  EXPECT_FALSE(wrong(g, "B", net, T).sets.address_locked);
  EXPECT_FALSE(wrong(g, "B", address_net("2001:db8::1"), T).sets.address_locked) << "another address";
  EXPECT_TRUE(wrong(g, "C", net, T + 1).sets.address_locked);
  const Admission waiting = g.admit("D", net, T + 2);
  EXPECT_EQ(waiting.verdict, V::AddressLocked) << "the waiting call's next password is not compared";
  EXPECT_EQ(waiting.seconds, 899);
  EXPECT_GT(g.address_locked(net, T + 2), 0);
  EXPECT_EQ(g.address_locked(address_net("2001:db8::1"), T + 2), 0);
  EXPECT_EQ(g.address_locked("", T + 2), 0) << "a call from no address (a front) is never locked";
  EXPECT_EQ(g.name_locked("A", T + 2), 0);
}

TEST(HostGuard, AddressesCountAsNetworks) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"::ffff:127.0.0.1", "127.0.0.1"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"fd00::a", "fd00::/64"},
      {"fd00::b", "fd00::/64"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
      {"not an address", ""},
      {"10.0.0.0/8", ""},
  };
  for (const auto& [address, net] : cases) EXPECT_EQ(address_net(address), net) << address;
  EXPECT_EQ(plain_address("::ffff:10.1.2.3"), "10.1.2.3");
  Fronts f;
  ASSERT_TRUE(f.add("127.0.0.1"));
  ASSERT_TRUE(f.add("fd00:1::/64"));
  EXPECT_FALSE(f.add("10.0.0.0/33"));
  EXPECT_TRUE(f.holds("::ffff:127.0.0.1"));
  EXPECT_TRUE(f.holds("fd00:1::9"));
  EXPECT_FALSE(f.holds("127.0.0.2"));
  EXPECT_FALSE(f.holds(""));
}

TEST(HostGuard, HostsAdmittingAtOnceGetExactlyTheLimitAndNoCountIsLost) {
  // A hundred calls type a password for one name at the same moment.
  TempDir d;
  guard_in(d);
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  for (int i = 0; i < 100; ++i)
    if (::fork() == 0) {
      Guard g = guard_in(d);
      const char open = g.admit("Eve", "10.9.0." + std::to_string(i), T) ? 'o' : '-';
      (void)!::write(pipefd[1], &open, 1);
      ::_exit(0);
    }
  ::close(pipefd[1]);
  int open = 0, told = 0;
  for (char c; ::read(pipefd[0], &c, 1) == 1; ++told) open += c == 'o';
  ::close(pipefd[0]);
  for (int i = 0; i < 100; ++i) ::wait(nullptr);
  EXPECT_EQ(told, 100);
  EXPECT_EQ(open, 5);

  // Three hundred hosts each counting a wrong key at once.
  TempDir e;
  guard_in(e);
  for (int i = 0; i < 300; ++i)
    if (::fork() == 0) {
      guard_in(e, {1000, 1000, 900, 900, 1000, 3600}).count_wrong_key("", "10.8." + std::to_string(i) + ".1", T);
      ::_exit(0);
    }
  for (int i = 0; i < 300; ++i) ::wait(nullptr);
  EXPECT_EQ(rows(e, "wrong"), 300);
}

TEST(HostGuard, ATextFileOfAnEarlierHostMovesOverOnce) {
  TempDir d;
  std::ofstream(d.path() + "/" + Guard::kFileName) << "N\tBO\t" << T + 50 << "\t\n"
                                                   << "garbage\n"
                                                   << "N\tCY\tlater\t1 2\n"
                                                   << "A\t::ffff:10.0.0.1\t0\t" << T << " x " << T + 1;
  Guard g = guard_in(d, {5, 3, 900, 900, 20, 3600});
  EXPECT_EQ(g.name_locked("Bo", T), 50);
  EXPECT_EQ(g.name_locked("Cy", T), 0);
  EXPECT_TRUE(wrong(g, "Dan", "10.0.0.1", T + 2).sets.address_locked) << "its two good times counted";
  Guard again = guard_in(d, {5, 3, 900, 900, 20, 3600});
  EXPECT_EQ(again.name_locked("Bo", T), 50);
  EXPECT_GT(again.address_locked("10.0.0.1", T + 3), 0);
}

TEST(HostGuard, AGuardNeverUsedNeverOpensTheFile) {
  // An ssh call runs as the caller's own account, which may not open the
  // service's files: its host makes a guard and never asks it anything.
  TempDir d;
  const std::string missing = d.path() + "/no/such/folder";
  Guard g(missing, missing + "/RATLBONE.ACC.LCK", {});
  EXPECT_EQ(g.address_locked("", T), 0);
  EXPECT_THROW(g.address_locked("192.0.2.1", T), std::runtime_error) << "asked, it says why it cannot";
}

}  // namespace
}  // namespace rb::host
