/*
 * Exercises the account store that a host keeps in a folder: how names are judged and compared,
 * who may take one, how passwords are hashed and how many hashes may run at once. The tests of the
 * store build Accounts on a fresh temporary folder, so what one object learns of another's work
 * passes through the files there. Names go through the same folding in each lookup, which is why
 * tests add in one spelling and search in another. Some tests write the files by hand first, to
 * fix the format the store has to read.
 */
#include "host/accounts.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_session.h"

namespace rb::host {
namespace {

using test::TempDir;

// The accounts file in the folder.
std::string accounts_file(const TempDir& d) { return d.path() + "/" + Accounts::kFileName; }

TEST(HostAccounts, NamesAreOneToThirtyPrintableCharactersMatchedWithoutCaseOrBlanks) {
  EXPECT_TRUE(valid_name("A"));
  EXPECT_TRUE(valid_name("  Ann-Marie O'Neil #2  "));
  EXPECT_TRUE(valid_name(std::string(30, 'x')));
  EXPECT_FALSE(valid_name(std::string(31, 'x')));
  EXPECT_FALSE(valid_name("   "));
  EXPECT_FALSE(valid_name("tab\there"));
  EXPECT_FALSE(valid_name("caf\xc3\xa9"));
  EXPECT_EQ(name_key("  ann Example "), "ANN EXAMPLE");
  EXPECT_EQ(name_key(" alice   Able  "), "ALICE ABLE");
  EXPECT_EQ(trimmed_name("  Alice   Able "), "Alice Able");
  // The raw text is 42 characters, over the limit of 30, but its run of blanks folds to one, so
  // the length judged is that of "a b", 3.
  EXPECT_TRUE(valid_name("a" + std::string(40, ' ') + "b")) << "inner blanks are one";
  // Case folds over every letter, and nothing else changes.
  for (char c = '!'; c <= '~'; ++c) {
    // The range starts at '!' because a blank after the "L" would be trimmed away. Letters a to z
    // are shifted to A to Z by hand, so the expected key owes nothing to the locale.
    const char up = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    EXPECT_EQ(name_key(std::string("L") + c), std::string("L") + up) << c;
  }
  EXPECT_EQ(name_key("Liz"), name_key("LIZ"));
}

TEST(HostAccounts, SshNamesAndPlayerRecordsShareTheNameSpace) {
  TempDir dir;
  Accounts acc(dir.path());
  acc.hold_ssh_name("alice");
  acc.hold_ssh_name("ALICE");  // once
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/RATLBONE.SSH").c_str(), &st), 0);
  // The exact mode matters: under a umask of 022, a file merely created with 0664 would end up
  // 0644, and other accounts in its group could not write to it.
  EXPECT_EQ(st.st_mode & 0777, 0664u) << "the callers' accounts write it";
  const auto a = acc.find_name("Alice");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, Account::Kind::Ssh);
  // A name held for SSH blocks both other kinds, whatever its case or outer blanks.
  EXPECT_FALSE(acc.add({Account::Kind::Password, " ALICE ", "$h"}));
  EXPECT_FALSE(acc.add({Account::Kind::Key, "alice", "SHA256:k"}));

  // The door's player file: 570-byte records, the name blank-padded to 30.
  std::string dat;
  for (const char* name : {"Bo Brown", "Cy"}) {
    std::string rec(570, '\0');
    // Thirty blanks are appended and the result is cut at 30, so "Cy" becomes two letters and 28
    // blanks. The second record's name therefore starts at byte 570.
    const std::string padded = (std::string(name) + std::string(30, ' ')).substr(0, 30);
    rec.replace(0, 30, padded);
    dat += rec;
  }
  std::ofstream(dir.path() + "/RATLBONE.DAT", std::ios::binary) << dat;
  EXPECT_TRUE(acc.player_on_record("bo   brown"));
  EXPECT_TRUE(acc.player_on_record("CY"));
  // The whole name has to match: a stored "Cy" must not answer for a longer name that begins with
  // it.
  EXPECT_FALSE(acc.player_on_record("Cyd"));
}

TEST(HostAccounts, HashesAtOnceFitTheCoresAndTheMemoryAndMoreIsRefusedNamingWhatFits) {
  // One hash a core, as many as the memory holds at 64 MiB each, at least one.
  constexpr long long MiB = 1 << 20;
  EXPECT_EQ(hashes_fitting(8, 100 * 64 * MiB), 8);
  // Five bytes beyond three hashes' worth do not buy a fourth, as the division rounds down.
  EXPECT_EQ(hashes_fitting(8, 3 * 64 * MiB + 5), 3);
  EXPECT_EQ(hashes_fitting(8, 10 * MiB), 1);
  EXPECT_EQ(hashes_fitting(8, -1), 8) << "memory unknown";
  EXPECT_EQ(hashes_fitting(0, -1), 1);
  // 2^50 bytes would hold 2^24 hashes and there are 4096 cores, so what decides here is a fixed
  // ceiling of 1024.
  EXPECT_EQ(hashes_fitting(4096, 1LL << 50), 1024);
  EXPECT_EQ(hashes_unfit(3, 3 * 64 * MiB), "");
  // 1024 hashes at 64 MiB come to 65536 MiB; 97 times 64 is 6208, and the 3 odd bytes vanish in
  // the rounding.
  EXPECT_EQ(hashes_unfit(1024, 97 * 64 * MiB + 3),
            "--hashes 1024 needs 65536 MiB, but 6208 MiB are available: at most 97 fit");
  EXPECT_EQ(hashes_unfit(1, 10 * MiB), "--hashes 1 needs 64 MiB, but 10 MiB are available: not even one fits");
  EXPECT_EQ(hashes_unfit(1024, -1), "") << "memory unknown";
}

TEST(HostAccounts, AddFindAndRefuseATakenName) {
  TempDir dir;
  Accounts acc(dir.path());
  EXPECT_FALSE(acc.find_name("Ann"));
  ASSERT_TRUE(acc.add({Account::Kind::Password, "  Ann  ", "$argon2id$x"}));
  const auto a = acc.find_name("ANN ");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "Ann");
  EXPECT_EQ(a->secret, "$argon2id$x");
  EXPECT_FALSE(acc.add({Account::Kind::Password, "ann", "$argon2id$y"}));
  EXPECT_FALSE(acc.add({Account::Kind::Key, "ANN", "SHA256:abc"})) << "names are shared by both kinds";
  ASSERT_TRUE(acc.add({Account::Kind::Key, "Bo", "SHA256:abc"}));
  EXPECT_FALSE(acc.add({Account::Kind::Key, "Cy", "SHA256:abc"})) << "a key keeps one name";
  EXPECT_EQ(acc.find_key("SHA256:abc")->name, "Bo");
  EXPECT_FALSE(acc.find_key("SHA256:other"));
  // The file keeps one account to a line, so a secret with a newline in it would split its entry
  // in two.
  EXPECT_FALSE(acc.add({Account::Kind::Password, "Di", "two\nlines"}));

  struct stat st {};
  ASSERT_EQ(::stat(accounts_file(dir).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared. The lock file is expected to stay.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"RATLBONE.ACC", "RATLBONE.ACC.LCK"})) << "no temporary file left";
}

TEST(HostAccounts, DamagedLinesAreSkipped) {
  TempDir dir;
  // A line is kind, name and secret, parted by tabs. The bad ones lack fields, have an unknown
  // kind, or leave the name or secret empty.
  std::ofstream(accounts_file(dir)) << "P\tGood\t$argon2id$h\n"
                                    << "garbage\n"
                                    << "X\tOdd\tkind\n"
                                    << "P\t\tno name\n"
                                    << "P\tNo Secret\t\n"
                                    << "K\tKeyed\tSHA256:k";  // no final newline
  Accounts acc(dir.path());
  EXPECT_TRUE(acc.find_name("good"));
  EXPECT_FALSE(acc.find_name("Odd"));
  EXPECT_FALSE(acc.find_name("No Secret"));
  EXPECT_EQ(acc.find_key("SHA256:k")->name, "Keyed");
  ASSERT_TRUE(acc.add({Account::Kind::Password, "New", "$h"}));
  EXPECT_TRUE(acc.find_name("Good")) << "the others stay when one is added";
}

TEST(HostAccounts, CallersSigningUpAtOnceAreAllKept) {
  TempDir dir;
  std::vector<std::thread> threads;
  std::atomic<int> added{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      Accounts acc(dir.path());  // each with its own descriptors, as separate hosts
      if (acc.add({Account::Kind::Password, "Player " + std::to_string(i), "$h"})) ++added;
      if (acc.add({Account::Kind::Password, "Same Name", "$h"})) ++added;
    });
  for (auto& t : threads) t.join();
  // Eight distinct names and one winner of "Same Name" make 9. A lost update or a double grant
  // would change the count.
  EXPECT_EQ(added.load(), 9);
  Accounts acc(dir.path());
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(acc.find_name("player " + std::to_string(i)));
}

TEST(HostAccounts, PasswordsAreKeptAsArgon2idHashes) {
  TempDir dir;
  Accounts acc(dir.path());
  const std::string h = acc.hash_password("correct horse");
  EXPECT_EQ(h.rfind("$argon2id$", 0), 0u) << h;
  EXPECT_EQ(h.find("correct"), std::string::npos);
  EXPECT_TRUE(acc.check_password(h, "correct horse"));
  EXPECT_FALSE(acc.check_password(h, "correct horsE"));
  // Text that is no hash has to give a plain false; an exception would fail the test too.
  EXPECT_FALSE(acc.check_password("not a hash", "correct horse"));
  EXPECT_NE(acc.hash_password("correct horse"), h) << "salted";
}

}  // namespace
}  // namespace rb::host
