/*
 * Checks the counting of wrong passwords and the locks that follow, by name and by address. Counts
 * are kept in a file in the data folder, so separate Guard objects and separate processes add to
 * the same tally. The time is passed into each call, which lets the tests step through windows and
 * locks without waiting. count_wrong reports a lock at the moment it starts; name_locked and
 * address_locked give the seconds left, or 0.
 */
#include "host/guard.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "host/accounts.h"
#include "support/test_session.h"

namespace rb::host {
namespace {

using test::TempDir;

// The guard's file in the folder.
std::string guard_file(const TempDir& d) { return d.path() + "/" + Guard::kFileName; }

constexpr int64_t T = 1'800'000'000;  // a moment of the wall clock

// The rules are, in order, wrong tries per name, wrong tries per address, the window in seconds
// and the lock in seconds. The lock file is the one the accounts file uses.
Guard guard_in(const TempDir& d, GuardRules r = {}) { return Guard(d.path(), d.path() + "/RATLBONE.ACC.LCK", r); }

TEST(HostGuard, TheFifthWrongPasswordForANameLocksItForTheLockTime) {
  TempDir d;
  Guard g = guard_in(d);
  for (int i = 0; i < 4; ++i) {
    // Each try comes from a different address, so only the count for the name builds up.
    const Strike s = g.count_wrong("Ann Able", "10.0.0." + std::to_string(i), T + i);
    EXPECT_FALSE(s.name_locked || s.address_locked) << i;
  }
  EXPECT_EQ(g.name_locked("ann able", T + 4), 0);
  const Strike fifth = g.count_wrong("ANN  ABLE ", "10.0.0.9", T + 5);  // another spelling, another address
  EXPECT_TRUE(fifth.name_locked);
  EXPECT_FALSE(fifth.address_locked);
  // The lock runs from the fifth try at T + 5 to T + 905, so one second is left at T + 904.
  EXPECT_EQ(g.name_locked("Ann Able", T + 5), 900);
  EXPECT_EQ(g.name_locked("Ann Able", T + 904), 1);
  EXPECT_EQ(g.name_locked("Ann Able", T + 905), 0) << "the lock ends";
  // Wrong ones while it is locked do not stretch it, nor count for the next.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(g.count_wrong("Ann Able", "", T + 10 + i).name_locked);
  // 905 less 600 is 305: the three tries made during the lock did not move its end.
  EXPECT_EQ(g.name_locked("Ann Able", T + 600), 305);
  EXPECT_EQ(g.name_locked("Bo", T + 5), 0) << "other names are free";
  EXPECT_FALSE(g.count_wrong("Ann Able", "", T + 905).name_locked) << "a fresh count after the lock";
}

TEST(HostGuard, OnlyTheWindowCounts) {
  TempDir d;
  Guard g = guard_in(d, {3, 20, 60, 100});
  g.count_wrong("Bo", "", T);
  g.count_wrong("Bo", "", T + 30);
  // With a window of 60 seconds the try at T is too old by now, leaving two of the three needed.
  // One second later those at T + 30, T + 61 and T + 62 make three.
  EXPECT_FALSE(g.count_wrong("Bo", "", T + 61).name_locked) << "the first fell out of the window";
  EXPECT_TRUE(g.count_wrong("Bo", "", T + 62).name_locked);
  // What is over leaves the file: it holds the last window only.
  Guard(d.path(), d.path() + "/RATLBONE.ACC.LCK", {3, 20, 60, 100}).count_wrong("Cy", "", T + 500);
  std::ifstream in(guard_file(d));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A line is kind, folded name, end of lock (0 for none) and the times counted. Bo's lock ended
  // at T + 162, so his line is gone by T + 500.
  EXPECT_EQ(text, "N\tCY\t0\t" + std::to_string(T + 500) + "\n");
}

TEST(HostGuard, AnAddressLocksAfterItsOwnCountWhateverTheNames) {
  TempDir d;
  // The limit for names is set far out of reach, so any lock seen here comes from the address.
  Guard g = guard_in(d, {100, 3, 900, 900});
  EXPECT_FALSE(g.count_wrong("A", "192.0.2.7", T).address_locked);
  EXPECT_FALSE(g.count_wrong("B", "192.0.2.7", T).address_locked);
  EXPECT_FALSE(g.count_wrong_address("2001:db8::1", T).address_locked) << "another address";
  EXPECT_TRUE(g.count_wrong("C", "192.0.2.7", T + 1).address_locked);
  EXPECT_GT(g.address_locked("192.0.2.7", T + 2), 0);
  EXPECT_EQ(g.address_locked("2001:db8::1", T + 2), 0);
  EXPECT_EQ(g.address_locked("", T + 2), 0) << "a call from no address is never locked";
  EXPECT_EQ(g.name_locked("A", T + 2), 0);
}

TEST(HostGuard, ADamagedFileIsReadForWhatItHoldsAndCallsCountedAtOnceAllCount) {
  TempDir d;
  std::ofstream(guard_file(d)) << "N\tBO\t" << T + 50 << "\t\n"
                               << "garbage\n"
                               << "N\tCY\tlater\t1 2\n"
                               << "A\t10.0.0.1\t0\t" << T << " x " << T + 1;  // a word that is no time
  // The address has two readable times, so with a limit of 3 the next try locks it.
  Guard g = guard_in(d, {5, 3, 900, 900});
  EXPECT_EQ(g.name_locked("Bo", T), 50);
  EXPECT_EQ(g.name_locked("Cy", T), 0);
  EXPECT_TRUE(g.count_wrong("", "10.0.0.1", T + 2).address_locked) << "the two good times counted";

  // Hosts counting at the same moment, each a process of its own.
  TempDir e;
  for (int i = 0; i < 6; ++i)
    if (::fork() == 0) {
      // The limits are high so that no child starts a lock, and _exit ends the child without
      // running the parent's cleanup, which would remove the shared folder.
      guard_in(e, {100, 100, 900, 900}).count_wrong("Dee", "", T);
      ::_exit(0);
    }
  // All six children must be done before the seventh try; had two overwritten each other's count,
  // the total would stay below 7 and no lock would follow.
  for (int i = 0; i < 6; ++i) ::wait(nullptr);
  Guard h = guard_in(e, {7, 100, 900, 900});
  EXPECT_TRUE(h.count_wrong("Dee", "", T).name_locked) << "six counted, the seventh locks";
}

}  // namespace
}  // namespace rb::host
