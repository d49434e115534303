/*
 * Checks the league table a board keeps between exchanges: standings by month and board, what was
 * taken or refused, and the lock file that guards an exchange. The first test fills one table step
 * by step and its later checks depend on the earlier calls, so their order matters. The others
 * cover the ranking of rows and the lock.
 */
#include "league/table.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "door/numbers.h"
#include "support/test_session.h"

namespace rb::league {
namespace {

TEST(LeagueTable, WritesAndReadsBackKeepingTheMonthsAroundTheBoardsOwn) {
  Table t;
  t.sent = 99;
  t.taken["BETA"] = 12;
  t.remember_refused("abc");
  t.remember_refused("abc");
  t.put("2026-10", "BETA", {3, {{"OLD", 5, 0, 1, 0}}});
  t.put("2026-11", "BETA", {4, {{"NOVEMBER MAN", 50, 0, 1, 1}}});
  t.put("2026-12", "ALPHA", {9, {{"JOHN SMITH", 1500, 500, 3, 1}, {"MARY", 200, -500, 1, 0}}});
  t.put("2027-01", "BETA", {5, {}});   // Beta rolled over first
  t.put("2027-06", "GAMMA", {6, {}});  // a clock far ahead pushes nothing out
  // Keeps the given month and its two neighbours, 2026-11 to 2027-01, so two of the five months
  // go. Months written as YYYY-MM sort by date as plain text, which makes begin() the oldest and
  // rbegin() the newest.
  t.keep_around("2026-12");
  EXPECT_EQ(t.months.size(), 3u);  // October and June are gone
  EXPECT_EQ(t.months.begin()->first, "2026-11");
  EXPECT_EQ(t.months.rbegin()->first, "2027-01");
  t.remember_taken("d1");
  t.seen["BETA"] = {"2026-11", 4, 1, "2026-12-10 09:00:00"};
  t.roster_version = 77;
  // Refusals count per month of this board's clock.
  t.note_refusal("BETA", "2026-11-30 23:59:00", "too short");
  // A new month starts the count again: November's refusal is dropped, this one counts 1 and the
  // next 2, with the latest time and reason kept.
  t.note_refusal("BETA", "2026-12-01 00:01:00", "bad Month line");
  t.note_refusal("BETA", "2026-12-02 08:00:00", "the signature does not match board BETA's key");
  t.note_refusal(kNoBoard, "2026-12-02 08:00:00", "not a Rattle-Bones league packet");
  t.note_refusal("GAMMA", "2026-12-02 09:00:00", "");  // read back too
  EXPECT_EQ(t.refusals.at("BETA"),
            (Refusals{"2026-12", 2, "2026-12-02 08:00:00", "the signature does not match board BETA's key"}));
  EXPECT_EQ(t.refused.size(), 1u);
  EXPECT_EQ(decode_table(encode_table(t)), t);
  // The Player line has no Month or Board line above it to say whose standing it is.
  EXPECT_THROW(decode_table("Rattle-Bones league table 1\nPlayer 1 2 3 4 X\n"), LeagueError);
  EXPECT_THROW(decode_table("something else\n"), LeagueError);
  // Whatever it reads it must write back readably: no empty digest, no
  // board ID a packet could not carry.
  for (const char* line : {"Refused  \n", "Took  x\n", "Taken B_1 5\n", "Taken  5\n",
                           "Seen beta 2026-12 1 1 2026-12-10 12:00:00\n", "Month 2026-12\nBoard A B 3\n",
                           "Refusal B_1 2026-12 1 2026-12-02 08:00:00 why\n", "Refusal BETA 2026-12 1 2026-12-02 why\n"})
    EXPECT_THROW(decode_table(std::string("Rattle-Bones league table 1\n") + line), LeagueError) << line;
  // Forged packets naming ever new boards keep only the latest.
  for (size_t i = 0; i < kMaxRefusalBoards + 5; ++i)
    t.note_refusal("F" + std::to_string(i), "2026-12-03 " + pad_left(std::to_string(10 + i / 60), 2) + ":" +
                                                std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + ":00",
                   "x");
  // Refusal i is stamped i minutes after 10:00, so i = 61 gives 11:01:00 and a higher number is
  // later. BETA's last refusal, on 2 December, is older than them all and makes way.
  EXPECT_EQ(t.refusals.size(), kMaxRefusalBoards);
  EXPECT_FALSE(t.refusals.count("BETA"));
  EXPECT_TRUE(t.refusals.count("F" + std::to_string(kMaxRefusalBoards + 4)));
  EXPECT_EQ(previous_month("2027-01"), "2026-12");
  EXPECT_EQ(next_month("2026-12"), "2027-01");
}

TEST(LeagueTable, RowsByScoreThenBoardThenTheBoardsOwnOrder) {
  Table t;
  t.put("2026-12", "GAMMA", {1, {{"G1", 300, 0, 1, 0}, {"G2", 100, 0, 1, 0}}});
  t.put("2026-12", "ALPHA", {1, {{"A1", 100, 0, 1, 0}, {"A2", 100, 0, 1, 0}}});
  t.put("2026-12", "BETA", {1, {{"B1", 300, 0, 1, 0}}});
  std::vector<std::string> names;
  for (const LeagueRow& r : league_rows(t, "2026-12")) names.push_back(r.player.name);
  // GAMMA was put in first, yet B1 leads G1 at 300 because BETA sorts before GAMMA. At 100,
  // ALPHA's two come before G2 and keep their own order.
  EXPECT_EQ(names, (std::vector<std::string>{"B1", "G1", "A1", "A2", "G2"}));
}

TEST(LeagueTable, OneExchangeAtATimeHoldsTheLock) {
  rb::test::TempDir dir;
  auto held = std::make_unique<TableLock>();
  // Another exchange (an open file description of its own) must wait.
  const int fd = ::open("RATLBONE.LGK", O_RDWR);
  // Zeroed fields mean the whole file from its start, and l_pid must be 0 for an F_OFD_SETLK
  // request.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  // F_OFD_SETLK fails at once instead of waiting, so a held lock shows as a nonzero result.
  EXPECT_NE(::fcntl(fd, F_OFD_SETLK, &fl), 0);
  held.reset();
  EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
  ::close(fd);
}

}  // namespace
}  // namespace rb::league
