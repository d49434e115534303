/*
 * Takes one key file through its life in a temporary folder: made, loaded again, used to sign,
 * then spoiled in steps that must each make load_key throw. The steps share that one file, so
 * their order matters.
 */
#include "league/keys.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_session.h"

namespace rb::league {
namespace {

TEST(LeagueKeys, MadeOncePrivateAndSignsWhatItsPublicHalfVerifies) {
  test::TempDir dir;
  const KeyPair made = make_or_load_key();
  struct stat st {};
  ASSERT_EQ(::stat("RATLBONE.KEY", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.read("RATLBONE.KEY").find(to_hex(made.public_key)) != std::string::npos, true);

  const KeyPair again = make_or_load_key();  // kept, not replaced
  EXPECT_EQ(again.public_key, made.public_key);
  const std::string sig = sign(again, "standings");
  EXPECT_TRUE(verify(made.public_key, "standings", sig));
  EXPECT_FALSE(verify(made.public_key, "standingz", sig));
  EXPECT_FALSE(verify(made.public_key, "standings", sig.substr(1)));

  ::chmod("RATLBONE.KEY", 0644);
  // The contents are still the good key, so the wider mode alone must cause the refusal.
  EXPECT_THROW(load_key(), LeagueError);
  ::chmod("RATLBONE.KEY", 0600);
  dir.write("RATLBONE.KEY", "nothing like a key\n");
  ::chmod("RATLBONE.KEY", 0600);
  // Mode 0600 is back, which leaves the contents as the cause.
  EXPECT_THROW(load_key(), LeagueError);
  ::unlink("RATLBONE.KEY");
  EXPECT_THROW(load_key(), LeagueError);
}

}  // namespace
}  // namespace rb::league
