#include "host/ssh_logins.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "support/test_session.h"

namespace rb::host {
namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(HostSshLogins, TheDoorFoldersGroupsAccountsAreSshLogins) {
  test::TempDir dir;  // made with this process's group
  const passwd* me = ::getpwuid(::geteuid());
  ASSERT_TRUE(me);
  const std::string mine = me->pw_name;
  ASSERT_EQ(me->pw_gid, ::getegid()) << "the test expects to run with its login's own group";
  {
    const SshLogins logins(dir.path());
    EXPECT_TRUE(logins.has(mine)) << "in the group by its own group";
    EXPECT_TRUE(logins.has("  " + upper(mine) + " ")) << "matched as names are";
    EXPECT_FALSE(logins.has("Nobody Of That Name"));
    EXPECT_FALSE(logins.has(""));
  }
  // A group with members of its own (as the recipe's callers are), when
  // this machine has one and the folder may be given it.
  setgrent();
  const group* g = nullptr;
  while ((g = getgrent()) && !(g->gr_mem && g->gr_mem[0])) {
  }
  if (!g) {
    endgrent();
    GTEST_SKIP() << "no group with members here";
  }
  const gid_t gid = g->gr_gid;
  const std::string member = g->gr_mem[0];
  endgrent();
  if (::chown(dir.path().c_str(), static_cast<uid_t>(-1), gid) != 0) GTEST_SKIP() << "cannot give the folder a group";
  const SshLogins logins(dir.path());
  EXPECT_TRUE(logins.has(member)) << member << " of group " << gid;
  EXPECT_FALSE(logins.has("Nobody Of That Name"));
}

}  // namespace
}  // namespace rb::host
