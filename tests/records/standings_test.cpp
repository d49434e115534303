/*
 * Writes player and champion records into a temporary directory, runs the standings and exit code
 * on them, and compares the bulletin files, screen rows and stored score with text spelled out in
 * full. StandingsTest holds the session, the game and the champions; DoorExitTest adds a loaded
 * player whose money differs from the score on disk. write_bulletins is given the session alone,
 * so its champions come from the champion file, while show_champions is given the game, so tests
 * that check its champion lines copy champs into g.champs first. Keys are scripted before the call
 * that waits for them.
 */
#include "game/door_exit.h"
#include "game/player.h"
#include "records/standings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "records/standings_text.h"
#include "records/records_support.h"
#include "support/test_session.h"

namespace rb {
namespace {

using test::esc;

// Amounts are whole numbers: write_players puts the score through to_fixed and copies loans and
// days as they are. The total in the expected rows is score less loans, so FRANK with 700 and 1000
// shows -300.
struct Fixture {
  const char* name;
  int64_t score;
  int16_t loans;
  int16_t days;
};

// Twelve players: two pairs of equal scores, loans, negative net scores, a
// name longer than the name column, and two players below the top ten.
const Fixture kPlayers[] = {
    {"ALICE", 1500, 500, 3}, {"BOB", 200, 500, 2},       {"CAROL", 3000, 0, 7},
    {"DAVE", 1500, 0, 1},    {"EVE", 0, 0, 1},           {"FRANK", 700, 1000, 5},
    {"GRACE", 2500, 0, 6},   {"HEIDI VON LONGNAMESTEIN", 100, 0, 2},
    {"IVAN", 50, 0, 1},      {"JUDY", 1234567, 500, 4},  {"KARL", 10, 0, 1},
    {"LEO", 5, 0, 1},
};

// The top ten in both bulletins. Rank goes by score before loans: ALICE (1,500 less 500) stands
// above DAVE (1,500 less 0), in the order they have in the player file. The columns are 6, 20, 11,
// 9, 12 and 12 wide, 70 in all, so HEIDI's name is cut to 20 characters. Loans take no comma here,
// unlike on the screen.
const char* kRows[] = {
    "  1.  JUDY                  1,234,567      500   1,234,067           4",
    "  2.  CAROL                     3,000        0       3,000           7",
    "  3.  GRACE                     2,500        0       2,500           6",
    "  4.  ALICE                     1,500      500       1,000           3",
    "  5.  DAVE                      1,500        0       1,500           1",
    "  6.  FRANK                       700     1000        -300           5",
    "  7.  BOB                         200      500        -300           2",
    "  8.  HEIDI VON LONGNAMEST        100        0         100           2",
    "  9.  IVAN                         50        0          50           1",
    " 10.  KARL                         10        0          10           1",
};

// Splits at each CR LF and drops the pair; empty text gives no lines. Text after the last pair
// fails the expectation and is left out, so "a\r\nb" yields only "a" and a bulletin must end with
// CR LF.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find("\r\n", i);
    EXPECT_NE(j, std::string::npos) << "line without CR LF at " << i;
    if (j == std::string::npos) break;
    out.push_back(text.substr(i, j - i));
    i = j + 2;
  }
  return out;
}

struct StandingsTest : ::testing::Test {
  StandingsTest() {
    ts.s.cfg.ansi_bulletin = "bull/SCORES.ANS";
    ts.s.cfg.ascii_bulletin = "bull/SCORES.ASC";
    ts.s.cfg.bbs_name = "The Bone Yard";
    ts.s.cfg.bbs_type = "RATTLE";
    // A relative path is enough: ts is built before this body runs, and its TempDir is already the
    // current directory.
    std::filesystem::create_directory("bull");
    champs.last_champ_name = fixed_text("OLD CHAMP", 30);
    champs.last_champ_score = to_fixed(1500);
    champs.best_champ_name = fixed_text("JANE DOE", 30);  // 8 characters with 12,345: 19.5
    champs.best_champ_score = to_fixed(12345);
    ts.dir.write("RATLBONE.CHP", champs.encode());
  }
  // A count above twelve starts the list again: 25 gives every player twice and ALICE, the first,
  // a third time.
  void write_players(size_t count = std::size(kPlayers)) {
    std::string b;
    for (size_t i = 0; i < count; ++i) {
      const Fixture& f = kPlayers[i % std::size(kPlayers)];
      PlayerRecord p;
      p.player_name = fixed_text(f.name, 30);
      p.month_score = to_fixed(f.score);
      p.loans = f.loans;
      p.days_played = f.days;
      b += p.encode();
    }
    ts.dir.write("RATLBONE.DAT", b);
  }

  // ts must stay declared ahead of g, which is built on ts.s; members are constructed in this
  // order and destroyed in reverse.
  test::TestSession ts;
  Game g{ts.s};
  ChampionRecord champs;
};

TEST(StandingsColumn, ChampionLinesCentreWithHalvesToEven) {
  // The column is 40 less half the line length, which is name + score + base. The base is the
  // fixed wording: 27 for "All Time Champion is " and " with ", 30 for the "Last Months" line.
  // Rounding halves up would pass the first case (19.5 to 20) but turn 18.5 into 19 and 20.5 into
  // 21. The widest case is 79 long and lands on 0.5, hence 0.
  struct Case {
    size_t name, score;
    int base, column;
  };
  for (const Case& c : {Case{8, 6, 27, 20},   // 40 - 41 / 2 = 19.5
                        Case{8, 6, 30, 18},   // 18.0
                        Case{9, 5, 30, 18},   // 40 - 44 / 2
                        Case{10, 6, 27, 18},  // 18.5
                        Case{8, 1, 30, 20},   // 20.5
                        Case{30, 19, 30, 0}}) {
    EXPECT_EQ(champion_column(c.name, c.score, c.base), c.column) << c.name << "+" << c.score;
  }
}

// The form feed counts as a line of its own. LEO and EVE have the two lowest scores, so they are
// the ones missing from the ten rows.
TEST_F(StandingsTest, PlainBulletinLineByLine) {
  write_players();
  write_bulletins(g.s);
  std::vector<std::string> want = {
      "\x0c",
      std::string(28, ' ') + "* Rattle-Bones Score Card *",
      std::string(79, '\xdf'),
      std::string(20, ' ') + "All Time Champion is JANE DOE with 12,345",
      std::string(5, ' ') + std::string(70, '\xc4'),
      std::string(18, ' ') + "Last Months Champion is OLD CHAMP with 1,500",
      std::string(79, '\xcd'),
      " Rank       Players                                  Total        Day's ",
      "  ##         Name               Score  -  Loans  =   Score        Played",
      std::string(79, '\xcd'),
  };
  for (const char* r : kRows) want.push_back(r);
  want.push_back(std::string(79, '\xdf'));
  EXPECT_EQ(crlf_lines(ts.dir.read("bull/SCORES.ASC")), want);
}

TEST_F(StandingsTest, AnsiBulletinLineByLine) {
  write_players();
  write_bulletins(g.s);
  // One escape per colour. A line that changes colour midway carries the codes inside it, and
  // since they take no room on the screen, the blanks in front are as many as in the plain
  // bulletin.
  const std::string Y = esc("[1;33m"), W = esc("[1;37m"), R = esc("[1;31m"), C = esc("[1;36m"),
                    M = esc("[0;35m");
  std::vector<std::string> want = {
      esc("[2J"),
      Y + std::string(28, ' ') + "* " + W + "Rattle-Bones Score Card" + Y + " *",
      M + std::string(79, '\xdf'),
      std::string(20, ' ') + Y + "All Time Champion " + R + "is " + C + "JANE DOE" + R + " with " + C +
          "12,345",
      M + std::string(5, ' ') + std::string(70, '\xc4'),
      std::string(18, ' ') + Y + "Last Months Champion " + R + "is " + C + "OLD CHAMP" + R + " with " +
          C + "1,500",
      M + std::string(79, '\xcd'),
      W + " Rank       Players                                  Total        Day's ",
      W + "  ##         Name               Score  -  Loans  =   Score        Played",
      M + std::string(79, '\xcd'),
  };
  for (const char* r : kRows) {
    const std::string row = r;
    // The cuts follow the column widths, so colour alternates by column: 6 for the rank, 20 name,
    // 11 score, 9 loans, 12 total, 12 days. Each column's leading blanks belong to its own colour.
    want.push_back(W + row.substr(0, 6) + Y + row.substr(6, 20) + W + row.substr(26, 11) + Y +
                   row.substr(37, 9) + W + row.substr(46, 12) + Y + row.substr(58, 12));
  }
  want.push_back(M + std::string(79, '\xdf'));
  want.push_back(esc("[0m"));
  EXPECT_EQ(crlf_lines(ts.dir.read("bull/SCORES.ANS")), want);
}

TEST_F(StandingsTest, BulletinsWithoutPlayersOrPaths) {
  // An empty month: the frame and the champions, no rows.
  write_bulletins(g.s);
  const auto lines = crlf_lines(ts.dir.read("bull/SCORES.ASC"));
  // Ten heading lines and the closing rule, with nothing between them.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[10], std::string(79, '\xdf'));

  // No path for one of them: nothing is written or created.
  std::filesystem::remove_all("bull");
  // remove only returns false when there is no such file, so this holds whether or not the call
  // above created one.
  std::filesystem::remove("RATLBONE.DAT");
  // The plain bulletin still has its path, so this shows that one empty path is enough to stop
  // both.
  ts.s.cfg.ansi_bulletin.clear();
  write_bulletins(g.s);
  EXPECT_FALSE(ts.dir.exists("bull"));
  EXPECT_FALSE(ts.dir.exists("RATLBONE.DAT"));
}

// A number too wide for its column keeps every digit and a blank before it;
// the name gives up what room the numbers need, and columns that fit stay put.
TEST(StandingsRow, WideNumbersKeepABlankBetweenColumns) {
  struct Case {
    const char* name;
    int64_t score;
    int16_t loans;
    const char* row;
  };
  // The row stays 70 wide. In the first case the score needs 13 characters and a blank, 14 instead
  // of 11, so the name shrinks from 20 to 17; the total needs 14 instead of 12, and the loans
  // column gives up those two. A minus sign counts as a character too, as the last case shows.
  const Case cases[] = {
      {"MONEYBAGS MCGILLICUDDY", 9876543210LL, 1000,
       "  1.  MONEYBAGS MCGILLI 9,876,543,210   1000 9,876,542,210           3"},
      {"RICH", 12345678901LL, 500,
       "  1.  RICH             12,345,678,901   500 12,345,678,401           3"},
      // Exactly as wide as the score column: one blank is still needed.
      {"TWENTY CHARACTERS AB", 100000000LL, 0,
       "  1.  TWENTY CHARACTERS A 100,000,000        0 100,000,000           3"},
      {"DEEP IN DEBT", -9876543210LL, 32767,
       "  1.  DEEP IN DEBT     -9,876,543,210 32767 -9,876,575,977           3"},
  };
  for (const Case& c : cases) {
    PlayerRecord p;
    p.player_name = fixed_text(c.name, 30);
    p.month_score = to_fixed(c.score);
    p.loans = c.loans;
    p.days_played = 3;
    EXPECT_EQ(standings_row(1, p, false), c.row) << c.name;
  }
}

// A score of 9,876,543,210 with loans of 1,000, in both bulletins and on the
// screen: every column still stands apart, and the row below keeps its place.
TEST_F(StandingsTest, BillionaireKeepsColumnsApartEverywhere) {
  PlayerRecord rich, plain;
  rich.player_name = fixed_text("MONEYBAGS MCGILLICUDDY", 30);
  rich.month_score = to_fixed(9876543210LL);
  rich.loans = 1000;
  rich.days_played = 3;
  plain.player_name = fixed_text("ALICE", 30);
  plain.month_score = to_fixed(1500);
  plain.loans = 500;
  plain.days_played = 3;
  // The lower score is written first, so the file order cannot pass for the ranking.
  ts.dir.write("RATLBONE.DAT", plain.encode() + rich.encode());

  write_bulletins(g.s);
  const auto ascii = crlf_lines(ts.dir.read("bull/SCORES.ASC"));
  ASSERT_EQ(ascii.size(), 13u);
  EXPECT_EQ(ascii[10], "  1.  MONEYBAGS MCGILLI 9,876,543,210   1000 9,876,542,210           3");
  EXPECT_EQ(ascii[11], "  2.  ALICE                     1,500      500       1,000           3");
  const std::string Y = esc("[1;33m"), W = esc("[1;37m");
  const auto ansi = crlf_lines(ts.dir.read("bull/SCORES.ANS"));
  ASSERT_EQ(ansi.size(), 14u);
  // The colour changes move with the columns: the slices are now 6, 17, 14, 7, 14 and 12 instead
  // of 6, 20, 11, 9, 12 and 12.
  EXPECT_EQ(ansi[10], W + "  1.  " + Y + "MONEYBAGS MCGILLI" + W + " 9,876,543,210" + Y + "   1000" + W +
                          " 9,876,542,210" + Y + "           3");

  test::write_blank_library(ts.dir);
  g.champs = champs;
  ts.make_remote();
  ts.link.type("x");
  show_champions(g, false);
  // The screen has its own widths, 71 in all from column 2: 6, 20, 10, 10, 13 and 12. Here the
  // score takes 14, which leaves the name 16, and the total takes 14, which leaves the loans 9.
  EXPECT_EQ(ts.s.screen.row_text(10).substr(1, 71),
            "  1.  MONEYBAGS MCGILL 9,876,543,210    1,000 9,876,542,210           3");
  EXPECT_EQ(ts.s.screen.row_text(11).substr(1, 71),
            "  2.  ALICE                    1,500       500        1,000           3");
}

TEST_F(StandingsTest, ScreenPagesTwelvePlayersAndStopsOnA) {
  test::write_blank_library(ts.dir);
  write_players(25);
  g.champs = champs;
  // A key at the first page prompt goes on; "a" at the second leaves the
  // list at once, without the closing prompt.
  ts.make_remote();
  ts.link.type(" a");
  show_champions(g, false);
  EXPECT_TRUE(ts.link.input.empty());
  // substr counts from 0, so the text starts at column 20, the value champion_column gives for 8,
  // 6 and 27; the line below starts at column 18.
  EXPECT_EQ(ts.s.screen.row_text(3).substr(19, 41), "All Time Champion is JANE DOE with 12,345");
  EXPECT_EQ(ts.s.screen.row_text(5).substr(17, 44), "Last Months Champion is OLD CHAMP with 1,500");
  // The second page, rows 10 to 21, is still shown: ranks 13 to 24.
  EXPECT_EQ(ts.s.screen.row_text(10).substr(1, 71),
            " 13.  FRANK                      700     1,000         -300           5");
  // Twelve rows fill a page, so the other EVE, rank 25, would need a third one, which "a"
  // prevents.
  EXPECT_EQ(ts.s.screen.row_text(21).substr(1, 71),
            " 24.  EVE                          0         0            0           1");
}

TEST_F(StandingsTest, ScreenListsAllRowsAndWaitsForAKey) {
  test::write_blank_library(ts.dir);
  write_players(3);
  g.champs = champs;
  ts.make_remote();
  ts.link.type("x");
  show_champions(g, false);
  EXPECT_EQ(ts.s.screen.row_text(10).substr(1, 71),
            "  1.  CAROL                    3,000         0        3,000           7");
  EXPECT_EQ(ts.s.screen.row_text(11).substr(1, 71),
            "  2.  ALICE                    1,500       500        1,000           3");
  EXPECT_EQ(ts.s.screen.row_text(12).substr(1, 71),
            "  3.  BOB                        200       500         -300           2");
  EXPECT_TRUE(ts.link.input.empty());
  // Columns 25 to 53 of row 23 must be blank again by the time the call returns.
  EXPECT_EQ(ts.s.screen.row_text(23).substr(24, 29), std::string(29, ' '));
}

TEST_F(StandingsTest, ScreenSavesFirstWhenAsked) {
  test::write_blank_library(ts.dir);
  ts.s.d.user_name = "ALICE";
  g.t.today = g.t.day_played = 22;
  load_player(g);
  // Changed in memory only, after loading. The row below can show 4,321 only if show_champions
  // stores the player before it reads the standings.
  g.t.money = 4321;
  ts.make_remote();
  ts.link.type("x");
  show_champions(g, true);
  EXPECT_EQ(ts.s.screen.row_text(10).substr(1, 36), "  1.  ALICE                    4,321");
}

// ALICE has 1,500 on disk and 9,999 in memory, so the stored score tells whether door_exit saved.
// The base constructor has already set the bulletin paths and champions.
struct DoorExitTest : StandingsTest {
  DoorExitTest() {
    ts.s.cfg.log_setting = "LOG";
    ts.s.d.user_name = "ALICE";
    ts.s.d.log_in_line = "IN: ALICE 12:00 12-22-2026 2400 Color";
    write_players(3);
    g.t.today = g.t.day_played = 22;
    load_player(g);
    g.t.money = 9999;
  }
  // Reads the first record only, which is ALICE's because she heads kPlayers.
  int64_t stored_score() const {
    return PlayerRecord::decode(ts.dir.read("RATLBONE.DAT").substr(0, kPlayerRecordSize)).month_score;
  }
};

TEST_F(DoorExitTest, NormalExitSavesWritesBulletinsAndSaysGoodbye) {
  ts.s.d.exit_reason = 4;
  door_exit(g);
  EXPECT_TRUE(ts.s.exiting);
  EXPECT_EQ(stored_score(), to_fixed(9999));
  EXPECT_NE(ts.dir.read("bull/SCORES.ASC").find("ALICE                     9,999"), std::string::npos);
  EXPECT_TRUE(ts.dir.exists("bull/SCORES.ANS"));
  EXPECT_EQ(ts.s.screen.row_text(1).substr(0, 33), "Updating Records & Bulletins.....");
  EXPECT_EQ(ts.s.screen.row_text(3).substr(0, 54), "Closing the RATTLE Door and Returning to The Bone Yard");
  EXPECT_EQ(ts.s.screen.row_text(5).substr(0, 14), "Please Wait...");
  EXPECT_NE(ts.dir.read("RATLBONE.LOG").find("Normal Exit"), std::string::npos);
}

TEST_F(DoorExitTest, ReasonsThatKeepNothing) {
  // All four reasons run on one game and one directory, so a save or bulletin made by an early
  // reason would also fail the later ones. Row 1 stays blank because the "Updating Records" line
  // belongs to exits that save.
  for (int16_t reason : {2, 3, 5, 6}) {
    ts.s.d.exit_reason = reason;
    door_exit(g);
    EXPECT_EQ(stored_score(), to_fixed(1500)) << reason;
    EXPECT_FALSE(ts.dir.exists("bull/SCORES.ASC")) << reason;
    EXPECT_EQ(ts.s.screen.row_text(1), std::string(80, ' ')) << reason;
    EXPECT_EQ(ts.s.screen.row_text(5).substr(0, 14), "Please Wait...");
  }
  EXPECT_NE(ts.dir.read("RATLBONE.LOG").find("Already Played Today"), std::string::npos);
}

TEST_F(DoorExitTest, CarrierDropSavesWithoutClearingTheScreen) {
  ts.s.d.out_text = "still here";
  ts.s.screen.move_to(10, 1);
  ts.s.screen.print(ts.s.d.out_text);
  // The caller is gone: nothing may stop the save on the way.
  ts.make_remote();
  // Set after make_remote, so the session is a remote one whose line then drops, not a local game.
  ts.link.carrier_lost = true;
  ts.s.d.exit_reason = 8;
  door_exit(g);
  EXPECT_EQ(stored_score(), to_fixed(9999));
  EXPECT_TRUE(ts.dir.exists("bull/SCORES.ASC"));
  EXPECT_EQ(ts.s.screen.row_text(10).substr(0, 10), "still here");
  EXPECT_LT(ts.clock.waited(), 1) << "a caller who has gone is not waited for";
}

// The BBS draws its menu the moment the door returns: the goodbye stays up
// a few seconds for a caller on the line (a key ends it), once; the time-up
// box is held before it is cleared. A local game does not wait.
TEST_F(DoorExitTest, ClosingScreenWaitsForTheCallerToReadIt) {
  struct Case {
    const char* what;
    int16_t reason;
    bool remote;
    const char* key;  // typed once the screen has gone out
    bool held;        // the whole pause
  } cases[] = {
      {"local game", 4, false, "", false},
      {"goodbye", 4, true, "", true},
      {"goodbye, a key", 4, true, " ", false},
      {"time up", 9, true, "", true},
  };
  // The local case has to come first: make_remote runs once, at the first remote case, and the
  // session stays remote from then on.
  for (const auto& c : cases) {
    if (c.remote && !ts.s.d.port_open) ts.make_remote();
    // The flag outlives a door_exit call; without this reset a pause in one case would keep the
    // next from pausing.
    ts.s.closing_paused = false;
    ts.link.type_on_flush = c.key;
    ts.s.d.exit_reason = c.reason;
    // The fake clock adds up over all cases, so only the difference belongs to this one.
    const double before = ts.clock.waited();
    door_exit(g);
    const double waited = ts.clock.waited() - before;
    // A full hold is at least 5 and under 6 seconds, so a second hold in the same exit would reach
    // 10 and fail the next check.
    EXPECT_EQ(waited >= 5, c.held) << c.what << ": " << waited;
    EXPECT_LT(waited, 6) << c.what << ": held once";
    EXPECT_EQ(ts.s.screen.row_text(5).substr(0, 14), "Please Wait...") << c.what;
  }
}

}  // namespace
}  // namespace rb
