#include "league/exchange.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "league/league_support.h"
#include "league/page.h"
#include "league/table.h"
#include "records/month.h"
#include "records/standings.h"

namespace rb::league::test {
namespace {

struct ThreeBoards : ::testing::Test {
  ThreeBoards() {
    lg.session(alpha, "JOHN SMITH", 1500);
    lg.session(alpha, "MARY JONES", 300);
    lg.session(beta, "ZED", 900);
    lg.session(beta, "ANN LEE", 1500);
    lg.session(gamma, "BOB", 40);
    lg.session(gamma, "JOHN SMITH", 2200);  // a namesake on another board
    lg.session(alpha, "JOHN SMITH", 100);
  }
  // Two rounds of the sysop's timer with the mail run between them.
  void two_exchanges() {
    for (auto& b : lg.boards) EXPECT_EQ(lg.exchange(*b), 0);
    lg.carry();
    for (auto& b : lg.boards) EXPECT_EQ(lg.exchange(*b), 0);
  }

  League lg{{{"ALPHA", "The Dice Den"}, {"BETA", "Bones Alley"}, {"GAMMA", "Snake Eyes BBS"}}};
  Board& alpha = lg.at("ALPHA");
  Board& beta = lg.at("BETA");
  Board& gamma = lg.at("GAMMA");
};

TEST_F(ThreeBoards, AfterTwoExchangesEveryBoardShowsTheSameLeague) {
  two_exchanges();
  const std::vector<std::string> page = lg.page(alpha);
  ASSERT_EQ(page.size(), 6u) << ::testing::PrintToString(page);
  EXPECT_EQ(page[0], "   1.  JOHN SMITH          Snake Eyes BBS                         2,200");
  EXPECT_EQ(page[1], "   2.  JOHN SMITH          The Dice Den                           1,600");
  EXPECT_EQ(page[2], "   3.  ANN LEE             Bones Alley                            1,500");
  EXPECT_EQ(page[5], "   6.  BOB                 Snake Eyes BBS                            40");
  EXPECT_EQ(lg.page(beta), page);
  EXPECT_EQ(lg.page(gamma), page);

  const std::string asc = alpha.read("LEAGUE.ASC");
  EXPECT_NE(asc.find("  1.  JOHN SMITH          Snake Eyes BBS                         2,200\r\n"), std::string::npos)
      << asc;
  EXPECT_EQ(beta.read("LEAGUE.ASC"), asc);
  EXPECT_EQ(gamma.read("LEAGUE.ASC"), asc);
  EXPECT_EQ(beta.read("LEAGUE.ANS"), alpha.read("LEAGUE.ANS"));
  EXPECT_NE(alpha.read("LEAGUE.ANS").find("\x1b[1;36mSnake Eyes BBS"), std::string::npos);
  for (auto& b : lg.boards) EXPECT_TRUE(files_in(b->in()).empty()) << b->id;  // taken and deleted

  // The end of a session writes them again beside the board's own.
  fs::remove(gamma.dir + "/LEAGUE.ASC");
  {
    InBoard here(gamma);
    write_bulletins(gamma.s);
  }
  EXPECT_EQ(gamma.read("LEAGUE.ASC"), asc);
}

TEST_F(ThreeBoards, BadPacketsAreRefusedSetAsideAndChangeNothing) {
  two_exchanges();
  lg.session(beta, "ZED", 5000);  // Beta's next packet would change the table
  {
    InBoard here(beta);
    ASSERT_EQ(lg.exchange(beta), 0);
  }
  const std::string fresh_name = files_in(beta.out()).back();
  const std::string fresh = beta.read("out/" + fresh_name);

  // One byte changed: Zed's 5,900 becomes 6,900.
  std::string changed = fresh;
  ASSERT_NE(changed.find("Player 5900"), std::string::npos) << changed;
  changed[changed.find("Player 5900") + 7] = '6';
  // Signed by a key not on the roster, claiming to be Beta.
  std::string stranger;
  {
    InBoard here(alpha);
    ::mkdir("stranger", 0700);
    KeyPair k = make_or_load_key("stranger/RATLBONE.KEY");
    Packet p = parse_packet(fresh).ok->packet;
    stranger = encode_packet(p, k);
  }
  // From league 8, signed properly by Beta.
  std::string other_league;
  {
    InBoard here(beta);
    Packet p = parse_packet(fresh).ok->packet;
    p.league = 8;
    p.sequence += 10;
    other_league = encode_packet(p, load_key());
  }
  // Beta's packet that Alpha took in the second exchange, sent again.
  std::string replay;
  {
    InBoard here(alpha);
    const Table t = read_table();
    Packet p = parse_packet(fresh).ok->packet;
    ASSERT_GT(t.taken.at("BETA"), 0);
    p.sequence = t.taken.at("BETA");
    p.players = t.months.at("2026-12").at("BETA").players;
    InBoard there(beta);
    replay = encode_packet(p, load_key());
  }

  const std::string before_asc = alpha.read("LEAGUE.ASC");
  const std::vector<std::string> before_page = lg.page(alpha);
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(alpha.in() + "/" + name, std::ios::binary) << bytes;
  };
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"changed.rbl", changed}, {"stranger.rbl", stranger}, {"league8.rbl", other_league}, {"replay.rbl", replay}};
  for (const auto& [name, bytes] : bad) put(name, bytes);
  EXPECT_EQ(lg.exchange(alpha), 1);  // refusals not seen before
  EXPECT_TRUE(files_in(alpha.in()).empty());
  EXPECT_EQ(files_in(alpha.in() + "/bad"),
            (std::vector<std::string>{"REFUSED.LOG", "changed.rbl", "league8.rbl", "replay.rbl", "stranger.rbl"}));
  const std::string log = alpha.read("in/bad/REFUSED.LOG");
  EXPECT_NE(log.find("changed.rbl: the signature does not match board BETA's key"), std::string::npos) << log;
  EXPECT_NE(log.find("stranger.rbl: the signature does not match"), std::string::npos) << log;
  EXPECT_NE(log.find("league8.rbl: it belongs to league 8"), std::string::npos) << log;
  EXPECT_NE(log.find("replay.rbl: sequence "), std::string::npos) << log;
  EXPECT_EQ(lg.page(alpha), before_page);
  EXPECT_EQ(alpha.read("LEAGUE.ASC"), before_asc);

  // The same packets again: refused again, but nothing new to report.
  for (const auto& [name, bytes] : bad) put(name, bytes);
  EXPECT_EQ(lg.exchange(alpha), 0);
  EXPECT_EQ(files_in(alpha.in() + "/bad").size(), 9u);

  // A board struck off the roster no longer counts, nor do its packets.
  put(fresh_name, fresh);
  lg.boards.erase(lg.boards.begin() + 1);  // Beta
  lg.write_roster();
  EXPECT_EQ(lg.exchange(alpha), 1);
  for (const std::string& row : lg.page(alpha)) EXPECT_EQ(row.find("Bones Alley"), std::string::npos) << row;
}

// Each check of a packet coming in, alone: the packet is the only one in
// Inbound, so no other check can refuse it in its stead.
TEST_F(ThreeBoards, EachCheckOnItsOwnRefusesItsPacket) {
  two_exchanges();
  lg.session(beta, "ZED", 5000);
  {
    InBoard here(beta);
    ASSERT_EQ(lg.exchange(beta), 0);
  }
  const std::string fresh = beta.read("out/" + files_in(beta.out()).back());
  const std::string own = alpha.read("out/" + files_in(alpha.out()).back());

  std::string changed = fresh;  // Zed's 5,900 made 6,900
  ASSERT_NE(changed.find("Player 5900"), std::string::npos) << changed;
  changed[changed.find("Player 5900") + 7] = '6';
  std::string replay;  // Beta's packet Alpha took last, signed again by Beta
  std::string self;    // Alpha's own, newer and better, signed with Alpha's key
  int64_t taken = 0;
  {
    InBoard here(alpha);
    taken = read_table().taken.at("BETA");
    Packet p = parse_packet(fresh).ok->packet;
    p.sequence = taken;
    {
      InBoard there(beta);
      replay = encode_packet(p, load_key());
    }
    Packet mine = parse_packet(own).ok->packet;
    ASSERT_FALSE(mine.players.empty());
    mine.sequence += 10;
    mine.players[0].score = 99999;
    self = encode_packet(mine, load_key());
  }
  struct Case {
    const char* file;
    std::string bytes;
    std::string why;
  } cases[] = {
      {"changed.rbl", changed, "the signature does not match board BETA's key"},
      {"replay.rbl", replay,
       "sequence " + std::to_string(taken) + " is not newer than " + std::to_string(taken)},
      {"self.rbl", self, "it comes from this board"},
  };
  const std::vector<std::string> before = lg.page(alpha);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ofstream(alpha.in() + "/" + c.file, std::ios::binary) << c.bytes;
    EXPECT_EQ(lg.exchange(alpha), 1);
    EXPECT_TRUE(files_in(alpha.in()).empty());
    EXPECT_TRUE(fs::exists(alpha.in() + "/bad/" + c.file));
    const std::string log = alpha.read("in/bad/REFUSED.LOG");
    EXPECT_NE(log.find(std::string(c.file) + ": " + c.why), std::string::npos) << log;
    EXPECT_EQ(lg.page(alpha), before);
  }
}

TEST_F(ThreeBoards, TheDailyMaintenanceExchangesAndARolloverSendsTheClosingMonthFirst) {
  two_exchanges();
  lg.carry();
  for (auto& b : lg.boards) lg.exchange(*b);
  lg.carry();
  // Next day on Alpha: the maintenance's own exchange sends a packet.
  alpha.clock.set(2026, 12, 11, 9 * 3600.0);
  lg.session(alpha, "MARY JONES", 5000);  // saved after the day's exchange
  EXPECT_EQ(files_in(alpha.out()).size(), 1u);
  // January: the closing month's final standings, then the new month's.
  alpha.clock.set(2027, 1, 3, 9 * 3600.0);
  lg.session(alpha, "NEW YEAR", 10);
  const std::vector<std::string> sent = files_in(alpha.out());
  ASSERT_EQ(sent.size(), 3u);
  const Packet final_dec = parse_packet(alpha.read("out/" + sent[1])).ok->packet;
  const Packet first_jan = parse_packet(alpha.read("out/" + sent[2])).ok->packet;
  EXPECT_EQ(final_dec.month, "2026-12");
  EXPECT_EQ(final_dec.players.at(0).name, "MARY JONES");
  EXPECT_EQ(final_dec.players.at(0).score, 5300);
  EXPECT_EQ(first_jan.month, "2027-01");
  EXPECT_TRUE(first_jan.players.empty());
  EXPECT_LT(final_dec.sequence, first_jan.sequence);

  // Beta takes them all at once (newest file first on disk order or not)
  // and, in January itself, names December's league champion.
  lg.carry();
  beta.clock.set(2027, 1, 3, 10 * 3600.0);
  lg.session(beta, "ZED", 1);  // Beta's rollover and its own exchange
  const std::vector<std::string> page = lg.page(beta);
  InBoard here(beta);
  EXPECT_EQ(board_month(beta.s), "2027-01");
  EXPECT_NE(beta.s.screen.row_text(1).find("league 7 standings for January 2027"), std::string::npos)
      << beta.s.screen.row_text(1);
  EXPECT_NE(beta.s.screen.row_text(2).find("Last Months League Champion is MARY JONES of The Dice Den with 5,300"),
            std::string::npos)
      << beta.s.screen.row_text(2);
  // January's packets went out before anybody had scored in January.
  ASSERT_EQ(page.size(), 1u) << ::testing::PrintToString(page);
  EXPECT_NE(page[0].find("No standings have come in"), std::string::npos);
}

TEST(LeagueRosterCheck, ABoardWhoseKeyTheRosterDoesNotHoldSendsNothing) {
  League lg{{{"ALPHA", "The Dice Den"}, {"BETA", "Bones Alley"}}};
  Board& a = lg.at("ALPHA");
  a.key[0] ^= 1;
  lg.write_roster();
  EXPECT_EQ(lg.exchange(a), 2);
  EXPECT_TRUE(files_in(a.out()).empty());
}

TEST(LeagueOff, ABoardWithoutALeagueShowsAndWritesNothingOfIt) {
  League lg{{{"ALPHA", "The Dice Den"}}};
  Board& a = lg.at("ALPHA");
  ::unlink((a.dir + "/RATLBONE.LGE").c_str());
  lg.session(a, "JOHN", 10);
  a.clock.set(2026, 12, 11, 9 * 3600.0);
  lg.session(a, "JOHN", 10);
  InBoard here(a);
  a.s.league_page(a.s);
  a.s.league_bulletins(a.s);
  EXPECT_TRUE(files_in(a.out()).empty());
  EXPECT_FALSE(fs::exists(a.dir + "/LEAGUE.ASC"));
  EXPECT_FALSE(fs::exists(a.dir + "/RATLBONE.LGT"));
  EXPECT_EQ(a.s.screen.row_text(1).find("league"), std::string::npos);
  EXPECT_EQ(a.s.run_league(a.s), 2);  // the timer hears that there is no league
}

}  // namespace
}  // namespace rb::league::test
