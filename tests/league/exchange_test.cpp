#include "league/exchange.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "league/league_support.h"
#include "league/roster_packet.h"
#include "league/page.h"
#include "league/table.h"
#include "records/month.h"
#include "records/standings.h"
#include "door/numbers.h"
#include "platform/files.h"

namespace rb::league::test {
namespace {

// The Dice Den, Bones Alley and Snake Eyes BBS in one league.
struct ThreeBoardLeague : ::testing::Test {
  // The league must be declared before the references below, because members are initialised in
  // order and at() looks into it.
  League lg{{{"ALPHA", "The Dice Den"}, {"BETA", "Bones Alley"}, {"GAMMA", "Snake Eyes BBS"}}};
  Board& alpha = lg.at("ALPHA");
  Board& beta = lg.at("BETA");
  Board& gamma = lg.at("GAMMA");
};

struct ThreeBoards : ThreeBoardLeague {
  ThreeBoards() {
    // Scores add up over a month: JOHN SMITH on Alpha ends at 1500 + 100 = 1600. The namesake on
    // Gamma keeps a row of his own, so a player is known by board and name together.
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
    // The first round only sends, as no mail has come yet; the second takes in what carry()
    // delivered.
    for (auto& b : lg.boards) EXPECT_EQ(lg.exchange(*b), 0);
    lg.carry();
    for (auto& b : lg.boards) EXPECT_EQ(lg.exchange(*b), 0);
  }
};

TEST_F(ThreeBoards, AfterTwoExchangesEveryBoardShowsTheSameLeague) {
  two_exchanges();
  const std::vector<std::string> page = lg.page(alpha);
  ASSERT_EQ(page.size(), 6u) << ::testing::PrintToString(page);
  // The rows are compared whole, so a changed column width or thousands separator breaks them too.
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
    // InBoard makes the board's folder the current one while it lives. The league functions work
    // on relative names, so they need it.
    InBoard here(gamma);
    write_bulletins(gamma.s);
  }
  EXPECT_EQ(gamma.read("LEAGUE.ASC"), asc);
}

// Names come from other boards' callers: whatever bytes they hold, the
// packet counts, no control byte reaches a screen or a bulletin, and a name
// of the longest kind stands whole before its board's name.
TEST_F(ThreeBoards, NamesFromTheMailAreCleanedAndStandWhole) {
  two_exchanges();
  const std::string longest = "MAXIMILIAN ALEXANDER VON HUMBO";
  ASSERT_EQ(longest.size(), kMaxPlayerName);
  std::string packet;
  {
    InBoard here(beta);
    Packet p{"BETA", 7, "2026-12", read_table().sent + 100,
             {{longest, 9000, 0, 1, 0},
              {"ESC\x1b[2J BEL\x07", 8000, 0, 1, 0},
              {"CR\rVT\vFF\f", 7000, 0, 1, 0},
              {"IAC\xff\xfd\x18", 6000, 0, 1, 0},
              {"CSI\x9b" "31m M\x9a" "LLER", 5000, 0, 1, 0}}};
    packet = encode_packet(p, load_key());
  }
  std::ofstream(alpha.in() + "/BETA-names.rbl", std::ios::binary) << packet;
  EXPECT_EQ(lg.exchange(alpha), 0);
  EXPECT_FALSE(fs::exists(alpha.in() + "/bad"));

  const std::vector<std::string> page = lg.page(alpha);
  ASSERT_GE(page.size(), 5u) << ::testing::PrintToString(page);
  EXPECT_EQ(page[0], "   1.  " + longest + " Bones Alley                          9,000");
  EXPECT_EQ(page[1], "   2.  ESC [2J BEL                    Bones Alley                          8,000");
  EXPECT_EQ(page[2], "   3.  CR VT FF                       Bones Alley                          7,000");
  // On the page code page 437 letters stay (the link gives a UTF-8 caller
  // the letter, never a raw byte of 0x80-0x9F).
  EXPECT_EQ(page[4].substr(0, 21), "   5.  CSI\x9b" "31M M\x9a" "LLER");
  for (const std::string& row : page) EXPECT_LE(row.size(), 80u) << row;

  for (const char* file : {"LEAGUE.ASC", "LEAGUE.ANS"}) {
    // The bulletin without its own colour codes.
    std::string text = alpha.read(file);
    for (size_t at; (at = text.find("\x1b[")) != std::string::npos;) text.erase(at, text.find('m', at) + 1 - at);
    EXPECT_NE(text.find("  1.  " + longest + " Bones Alley                          9,000\r\n"), std::string::npos)
        << file << "\n" << text;
    // 8-bit controls are written as the letters they stand for.
    EXPECT_NE(text.find("  5.  CSIC31M MULLER                 Bones Alley"), std::string::npos) << file;
    EXPECT_NE(text.find("  4.  IAC \xfd "), std::string::npos) << file;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      const bool own = b == '\r' || b == '\n' || (b == '\x0c' && i == 0);
      EXPECT_TRUE(own || (b >= 32 && b != 127 && (b < 0x80 || b > 0x9f) && b != 0xff))
          << file << " byte " << i << " is " << int(b);
    }
    for (const std::string& line : split_lines(text)) EXPECT_LE(trim(line).size(), 79u) << file << ": " << line;
  }

  // A file's name comes from the mail too: the sysop's terminal and the log
  // get it plain.
  std::ofstream(alpha.in() + "/x\x9b" "2J\x1b.rbl") << "junk\n";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(lg.exchange(alpha), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ratlbone: league packet xc2J .rbl refused: too short\n");
  EXPECT_NE(alpha.read("in/bad/REFUSED.LOG").find(" xc2J .rbl: too short\n"), std::string::npos);
}

TEST_F(ThreeBoards, BadPacketsAreRefusedSetAsideAndChangeNothing) {
  two_exchanges();
  lg.session(beta, "ZED", 5000);  // Beta's next packet would change the table
  {
    InBoard here(beta);
    ASSERT_EQ(lg.exchange(beta), 0);
  }
  // The last name in the outbound folder is taken as the newest packet, the one this exchange just
  // wrote.
  const std::string fresh_name = files_in(beta.out()).back();
  const std::string fresh = beta.read("out/" + fresh_name);

  // One byte changed: Zed's 5,900 becomes 6,900.
  std::string changed = fresh;
  ASSERT_NE(changed.find("Player 5900"), std::string::npos) << changed;
  // "Player " is 7 characters long, so this lands on the 5 of 5900 (900 + 5000). The text stays
  // well formed and only the signature can give the change away.
  changed[changed.find("Player 5900") + 7] = '6';
  // Signed by a key not on the roster, claiming to be Beta.
  std::string stranger;
  {
    InBoard here(alpha);
    ::mkdir("stranger", 0700);
    // The path leads to a separate key file, so Alpha's real key is neither used nor replaced.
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
    // A higher sequence and Beta's true signature leave the league number as the reason for
    // refusal.
    p.sequence += 10;
    other_league = encode_packet(p, load_key());
  }
  // Beta's packet that Alpha took in the second exchange, sent again.
  std::string replay;
  {
    InBoard here(alpha);
    const Table t = read_table();
    Packet p = parse_packet(fresh).ok->packet;
    // taken holds the sequence of the last packet accepted from a board. With nothing taken yet,
    // the replay below would prove nothing.
    ASSERT_GT(t.taken.at("BETA"), 0);
    p.sequence = t.taken.at("BETA");
    p.players = t.months.at("2026-12").at("BETA").players;
    p.players.at(0).score += 1000;  // not a re-send: other standings under an old number
    InBoard there(beta);
    // load_key() reads from the current folder, so the inner InBoard makes this Beta's signature
    // although the table came from Alpha.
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
  // Refused packets keep their names in bad/, next to the log that gives the reasons.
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
  // The four packets of the first round, four more under other names and the log make 9: a second
  // refusal does not overwrite the first file.
  EXPECT_EQ(files_in(alpha.in() + "/bad").size(), 9u);

  // A board struck off the roster no longer counts, nor do its packets.
  put(fresh_name, fresh);
  // Erasing destroys the board, so beta must not be used from here on.
  lg.boards.erase(lg.boards.begin() + 1);  // Beta
  lg.write_roster();
  // The packet is new and properly signed; it is refused because its board is no longer on the
  // roster.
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
    // The sequence equals the last one taken while the standings are the newer ones, so this is an
    // old number with other content and not a plain re-send.
    p.sequence = taken;
    {
      InBoard there(beta);
      replay = encode_packet(p, load_key());
    }
    Packet mine = parse_packet(own).ok->packet;
    ASSERT_FALSE(mine.players.empty());
    // An unchanged packet of one's own is dropped quietly, as a later test shows. This one is
    // altered and signed with the right key, so only the check on the sending board can stop it.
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
    // Every case has its own file name and reason, so each refusal is new and gives 1.
    EXPECT_EQ(lg.exchange(alpha), 1);
    EXPECT_TRUE(files_in(alpha.in()).empty());
    EXPECT_TRUE(fs::exists(alpha.in() + "/bad/" + c.file));
    const std::string log = alpha.read("in/bad/REFUSED.LOG");
    EXPECT_NE(log.find(std::string(c.file) + ": " + c.why), std::string::npos) << log;
    // The page is compared after every case, so a packet that was logged but still counted would
    // show here.
    EXPECT_EQ(lg.page(alpha), before);
  }
}

TEST_F(ThreeBoards, TheDailyMaintenanceExchangesAndARolloverSendsTheClosingMonthFirst) {
  two_exchanges();
  lg.carry();
  // This round and the carry after it empty the outbound folders, so the counts below start from
  // nothing.
  for (auto& b : lg.boards) lg.exchange(*b);
  lg.carry();
  // Next day on Alpha: the maintenance's own exchange sends a packet.
  alpha.clock.set(2026, 12, 11, 9 * 3600.0);
  lg.session(alpha, "MARY JONES", 5000);  // saved after the day's exchange
  // The day's exchange ran before the session's score was saved, so this packet still lacks the
  // 5,000 points.
  EXPECT_EQ(files_in(alpha.out()).size(), 1u);
  // January: the closing month's final standings, then the new month's.
  alpha.clock.set(2027, 1, 3, 9 * 3600.0);
  lg.session(alpha, "NEW YEAR", 10);
  const std::vector<std::string> sent = files_in(alpha.out());
  ASSERT_EQ(sent.size(), 3u);
  // sent[0] is the packet of the 11th. The rollover adds the closing month first and the new month
  // second.
  const Packet final_dec = parse_packet(alpha.read("out/" + sent[1])).ok->packet;
  const Packet first_jan = parse_packet(alpha.read("out/" + sent[2])).ok->packet;
  EXPECT_EQ(final_dec.month, "2026-12");
  EXPECT_EQ(final_dec.players.at(0).name, "MARY JONES");
  // 300 from the start and 5,000 from the 11th, so the final packet holds what the daily one had
  // not.
  EXPECT_EQ(final_dec.players.at(0).score, 5300);
  EXPECT_EQ(first_jan.month, "2027-01");
  EXPECT_TRUE(first_jan.players.empty());
  // A board refuses sequences that are not newer, so December's final packet needs the lower
  // number or it would be turned away after January's.
  EXPECT_LT(final_dec.sequence, first_jan.sequence);

  // Beta takes them all at once (newest file first on disk order or not)
  // and, in January itself, names December's league champion.
  lg.carry();
  beta.clock.set(2027, 1, 3, 10 * 3600.0);
  lg.session(beta, "ZED", 1);  // Beta's rollover and its own exchange
  // page() also draws the screen, and the row_text checks below read what it left there.
  const std::vector<std::string> page = lg.page(beta);
  InBoard here(beta);
  EXPECT_EQ(board_month(beta.s), "2027-01");
  EXPECT_NE(beta.s.screen.row_text(1).find("league 7 standings for January 2027"), std::string::npos)
      << beta.s.screen.row_text(1);
  // Beta can only know 5,300 from the final December packet, which it took while its own month was
  // already January.
  EXPECT_NE(beta.s.screen.row_text(2).find("Last Months League Champion is MARY JONES of The Dice Den with 5,300"),
            std::string::npos)
      << beta.s.screen.row_text(2);
  // January's packets went out before anybody had scored in January; Beta's
  // own caller shows as the board stands now.
  ASSERT_EQ(page.size(), 1u) << ::testing::PrintToString(page);
  EXPECT_EQ(page[0], "   1.  ZED                 Bones Alley                                1");
}

TEST(LeagueRosterCheck, ABoardWhoseKeyTheRosterDoesNotHoldSendsNothing) {
  League lg{{{"ALPHA", "The Dice Den"}, {"BETA", "Bones Alley"}}};
  Board& a = lg.at("ALPHA");
  a.key[0] ^= 1;
  lg.write_roster();
  EXPECT_EQ(lg.exchange(a), 2);
  EXPECT_TRUE(files_in(a.out()).empty());
  // No roster at all yet: the sysop is told where it comes from.
  fs::remove(lg.root.path() + "/roster.txt");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(lg.exchange(a), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ratlbone: league: no roster yet: ask the coordinator\n");
  EXPECT_TRUE(files_in(a.out()).empty());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(lg.exchange(a, "STATUS"), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "League 7, month 2026-12\nno roster yet: ask the coordinator\n");
}

TEST(LeagueOff, ABoardWithoutALeagueShowsAndWritesNothingOfIt) {
  League lg{{{"ALPHA", "The Dice Den"}}};
  Board& a = lg.at("ALPHA");
  ::unlink((a.dir + "/RATLBONE.LGE").c_str());
  // Two sessions on different days make the daily maintenance run as well, which must not start a
  // league either.
  lg.session(a, "JOHN", 10);
  a.clock.set(2026, 12, 11, 9 * 3600.0);
  lg.session(a, "JOHN", 10);
  InBoard here(a);
  // The league entries are called directly here, so they must cope without settings on their own.
  a.s.league_page(a.s);
  a.s.league_bulletins(a.s);
  EXPECT_TRUE(files_in(a.out()).empty());
  EXPECT_FALSE(fs::exists(a.dir + "/LEAGUE.ASC"));
  EXPECT_FALSE(fs::exists(a.dir + "/RATLBONE.LGT"));
  EXPECT_EQ(a.s.screen.row_text(1).find("league"), std::string::npos);
  EXPECT_EQ(a.s.run_league(a.s), 2);  // the timer hears that there is no league
}

// What one board keeps and shows must not be something another board can
// take away: a clock run ahead, a mailer's re-send, a link in Inbound.
TEST_F(ThreeBoards, ABoardWhoseClockRanAheadChangesNobodysLeague) {
  two_exchanges();
  const std::vector<std::string> page = lg.page(alpha);
  const std::string asc = alpha.read("LEAGUE.ASC");
  gamma.clock.set(2027, 6, 2, 9 * 3600.0);  // a month rolled over far too soon
  lg.session(gamma, "BOB", 10);
  lg.carry();
  // December 2026 is current, so January 2027 is the furthest month accepted and June is refused.
  // A limit of one month still lets in a board that rolled over slightly earlier.
  EXPECT_EQ(lg.exchange(alpha), 1);
  EXPECT_EQ(lg.exchange(beta), 1);
  EXPECT_EQ(lg.page(alpha), page);
  EXPECT_EQ(lg.page(beta), page);
  EXPECT_EQ(alpha.read("LEAGUE.ASC"), asc);
  const std::string log = alpha.read("in/bad/REFUSED.LOG");
  EXPECT_NE(log.find("its month 2027-06 is past 2027-01"), std::string::npos) << log;
  InBoard here(alpha);
  // months is ordered by its key, so the last entry is the newest; 2027-06 must not have entered
  // the table at all.
  EXPECT_EQ(read_table().months.rbegin()->first, "2026-12");
}

TEST_F(ThreeBoards, APacketFromABoardThatRolledOverFirstWaitsForThisBoardsRollover) {
  two_exchanges();
  beta.clock.set(2027, 1, 1, 300.0);  // five minutes into January
  lg.session(beta, "ZED", 700);
  EXPECT_EQ(lg.exchange(beta), 0);
  lg.carry();
  // January is one month ahead, so the packet is accepted without a complaint, but Alpha goes on
  // showing December.
  EXPECT_EQ(lg.exchange(alpha), 0);
  const std::vector<std::string> december = lg.page(alpha);
  EXPECT_NE(alpha.s.screen.row_text(1).find("December 2026"), std::string::npos);
  ASSERT_EQ(december.size(), 6u) << ::testing::PrintToString(december);
  // Beta's December rows must outlive its January packet, so the table keeps a board's standings
  // by month.
  EXPECT_EQ(december[2], "   3.  ANN LEE             Bones Alley                            1,500");

  alpha.clock.set(2027, 1, 1, 9 * 3600.0);
  lg.session(alpha, "MARY JONES", 5);
  const std::vector<std::string> january = lg.page(alpha);
  EXPECT_NE(alpha.s.screen.row_text(1).find("January 2027"), std::string::npos);
  // After Alpha's own rollover the stored packet counts at once, without another exchange: ZED's
  // 700 and the 5 points just scored are the two rows.
  ASSERT_EQ(january.size(), 2u) << ::testing::PrintToString(january);
  EXPECT_EQ(january[0], "   1.  ZED                 Bones Alley                              700");
}

// Gamma is off the air for two months; the mail for it waits. When it comes
// back its timer's exchange may run before its first caller rolls its month
// over.
TEST_F(ThreeBoards, ABoardOfflineForTwoMonthsComesBackAndItsNewMonthIsTaken) {
  two_exchanges();
  auto carry_between = [&](std::vector<Board*> on) {
    for (Board* from : on)
      for (const std::string& name : files_in(from->out())) {
        for (auto& to : lg.boards)
          if (to.get() != from) fs::copy_file(from->out() + "/" + name, to->in() + "/" + name);
        fs::remove(from->out() + "/" + name);
      }
  };
  for (int month : {1, 2}) {  // (a board rolls over on another day of the month than it last ran)
    for (Board* b : {&alpha, &beta}) {
      b->clock.set(2027, month, 2 + month, 9 * 3600.0);
      lg.session(*b, b == &alpha ? "MARY JONES" : "ZED", 100 * month);
      EXPECT_EQ(lg.exchange(*b), 0) << b->id << " " << month;
    }
    carry_between({&alpha, &beta});
    for (Board* b : {&alpha, &beta}) EXPECT_EQ(lg.exchange(*b), 0) << b->id << " " << month;
    carry_between({&alpha, &beta});
  }
  gamma.clock.set(2027, 2, 20, 8 * 3600.0);
  EXPECT_EQ(lg.exchange(gamma), 0);  // its own month still December
  EXPECT_FALSE(fs::exists(gamma.in() + "/bad"));
  lg.session(gamma, "BOB", 70);  // the first caller: the rollover
  EXPECT_EQ(lg.exchange(gamma), 0);
  lg.carry();
  for (auto& b : lg.boards) EXPECT_EQ(lg.exchange(*b), 0) << b->id;
  const std::vector<std::string> page = lg.page(alpha);
  EXPECT_NE(alpha.s.screen.row_text(1).find("February 2027"), std::string::npos) << alpha.s.screen.row_text(1);
  ASSERT_EQ(page.size(), 3u) << ::testing::PrintToString(page);
  EXPECT_EQ(page[0], "   1.  MARY JONES          The Dice Den                             200");
  EXPECT_EQ(page[1], "   2.  ZED                 Bones Alley                              200");
  EXPECT_EQ(page[2], "   3.  BOB                 Snake Eyes BBS                            70");
  EXPECT_EQ(lg.page(beta), page);
  EXPECT_EQ(lg.page(gamma), page);
  for (auto& b : lg.boards) EXPECT_FALSE(fs::exists(b->in() + "/bad")) << b->id;
}

// At the month's end Beta's clock runs a day ahead of Alpha's: Beta rolls
// over first and sends the next month, Alpha a day later. Both end December
// with one table, and January too.
TEST_F(ThreeBoards, TwoBoardsADayApartAtTheMonthsEndEndItWithOneTable) {
  two_exchanges();
  alpha.clock.set(2026, 12, 31, 20 * 3600.0);
  beta.clock.set(2027, 1, 1, 20 * 3600.0);
  gamma.clock.set(2026, 12, 31, 20 * 3600.0);
  lg.session(alpha, "MARY JONES", 50);
  lg.session(beta, "ANN LEE", 25);  // January's first caller on Beta
  lg.session(beta, "ZED", 10);
  for (auto& b : lg.boards) EXPECT_EQ(lg.exchange(*b), 0) << b->id;
  lg.carry();
  for (auto& b : lg.boards) EXPECT_EQ(lg.exchange(*b), 0) << b->id;
  lg.carry();
  alpha.clock.set(2027, 1, 1, 20 * 3600.0);
  gamma.clock.set(2027, 1, 1, 20 * 3600.0);
  beta.clock.set(2027, 1, 2, 20 * 3600.0);
  lg.session(alpha, "JOHN SMITH", 5);
  lg.session(gamma, "BOB", 5);
  for (int round = 0; round < 2; ++round) {
    for (auto& b : lg.boards) EXPECT_EQ(lg.exchange(*b), 0) << b->id;
    lg.carry();
  }
  for (auto& b : lg.boards) EXPECT_EQ(lg.exchange(*b), 0) << b->id;
  auto months = [&](Board& b) {
    InBoard here(b);
    const Table t = read_table();
    return std::make_pair(league_rows(t, "2026-12"), league_rows(t, "2027-01"));
  };
  const auto want = months(alpha);
  ASSERT_EQ(want.first.size(), 6u);
  EXPECT_EQ(want.first[2].player.name, "ANN LEE");  // her December, closed by Beta a day early
  EXPECT_EQ(want.first[2].player.score, 1500);
  ASSERT_EQ(want.second.size(), 4u);
  for (auto& b : lg.boards) {
    const auto got = months(*b);
    ASSERT_EQ(got.first.size(), want.first.size()) << b->id;
    ASSERT_EQ(got.second.size(), want.second.size()) << b->id;
    for (size_t i = 0; i < want.first.size(); ++i) {
      EXPECT_EQ(got.first[i].board, want.first[i].board) << b->id;
      EXPECT_EQ(got.first[i].player, want.first[i].player) << b->id;
    }
    for (size_t i = 0; i < want.second.size(); ++i) {
      EXPECT_EQ(got.second[i].board, want.second[i].board) << b->id;
      EXPECT_EQ(got.second[i].player, want.second[i].player) << b->id;
    }
  }
  EXPECT_EQ(beta.read("LEAGUE.ASC"), alpha.read("LEAGUE.ASC"));
  EXPECT_EQ(gamma.read("LEAGUE.ASC"), alpha.read("LEAGUE.ASC"));
  for (auto& b : lg.boards) EXPECT_FALSE(fs::exists(b->in() + "/bad")) << b->id;
}

TEST_F(ThreeBoards, OwnRowsAreTheBoardsCurrentStandings) {
  two_exchanges();
  lg.session(alpha, "JOHN SMITH", 98000);  // the same day: no exchange since
  // 1,600 + 98,000 = 99,600. A board's own rows come from its live standings, those of other
  // boards from the last packets taken.
  EXPECT_EQ(lg.page(alpha)[0], "   1.  JOHN SMITH          The Dice Den                          99,600");
  InBoard here(alpha);
  write_bulletins(alpha.s);
  EXPECT_NE(alpha.read("LEAGUE.ASC").find("JOHN SMITH          The Dice Den                          99,600"),
            std::string::npos);
}

TEST_F(ThreeBoards, ReSendsAndOwnPacketsGoQuietlyLinksFifosAndFoldersAreReported) {
  for (auto& b : lg.boards) lg.exchange(*b);
  const std::string beta_name = files_in(beta.out()).back();
  const std::string beta_bytes = beta.read("out/" + beta_name);
  const std::string own_name = files_in(alpha.out()).back();
  const std::string own_bytes = alpha.read("out/" + own_name);
  lg.carry();
  ASSERT_EQ(lg.exchange(alpha), 0);
  const std::vector<std::string> page = lg.page(alpha);

  // The mailer sends Beta's packet again; Alpha's own comes back.
  std::ofstream(alpha.in() + "/" + beta_name, std::ios::binary) << beta_bytes;
  std::ofstream(alpha.in() + "/" + own_name, std::ios::binary) << own_bytes;
  EXPECT_EQ(lg.exchange(alpha), 0);
  EXPECT_TRUE(files_in(alpha.in()).empty());
  EXPECT_FALSE(fs::exists(alpha.in() + "/bad"));
  EXPECT_EQ(lg.page(alpha), page);

  // Whatever else stands under a packet's name is moved aside, not opened.
  const std::string target = lg.root.path() + "/secret.txt";
  std::ofstream(target) << "not for the league\n";
  fs::create_symlink(target, alpha.in() + "/link.rbl");
  ASSERT_EQ(::mkfifo((alpha.in() + "/pipe.rbl").c_str(), 0600), 0);
  fs::create_directory(alpha.in() + "/folder.rbl");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(lg.exchange(alpha), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::is_empty(alpha.in()) || files_in(alpha.in()).empty());
  EXPECT_TRUE(fs::is_symlink(alpha.in() + "/bad/link.rbl"));
  EXPECT_TRUE(fs::is_fifo(alpha.in() + "/bad/pipe.rbl"));
  EXPECT_TRUE(fs::is_directory(alpha.in() + "/bad/folder.rbl"));
  // Reported to the sysop's timer, each once.
  for (const char* said : {"ratlbone: league packet folder.rbl refused: it is a folder, not a packet\n",
                           "ratlbone: league packet link.rbl refused: it is a symbolic link, not a packet\n",
                           "ratlbone: league packet pipe.rbl refused: it is a FIFO, not a packet\n"}) {
    const size_t at = err.find(said);
    EXPECT_NE(at, std::string::npos) << said << err;
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << said << err;
  }
  EXPECT_EQ(split_lines(err).size(), 3u) << err;
  const std::string log = alpha.read("in/bad/REFUSED.LOG");
  EXPECT_NE(log.find("link.rbl: it is a symbolic link, not a packet"), std::string::npos) << log;
  EXPECT_NE(log.find("pipe.rbl: it is a FIFO, not a packet"), std::string::npos) << log;
  EXPECT_NE(log.find("folder.rbl: it is a folder, not a packet"), std::string::npos) << log;
  std::ifstream kept(target);
  std::string line;
  std::getline(kept, line);
  EXPECT_EQ(line, "not for the league");
  EXPECT_EQ(lg.page(alpha), page);
}

TEST_F(ThreeBoards, ADamagedTableIsSetAsideAndBuiltAgain) {
  two_exchanges();
  std::ofstream(alpha.dir + "/RATLBONE.LGT") << "Rattle-Bones league table 1\nPlayer half a line";
  // Callers still see the board's own rows meanwhile.
  const std::vector<std::string> before = lg.page(alpha);
  // Without a readable table only the board's two own players are left. Showing the page neither
  // fails nor repairs the file.
  ASSERT_EQ(before.size(), 2u) << ::testing::PrintToString(before);
  lg.exchange(beta);
  lg.exchange(gamma);
  lg.carry();
  ::testing::internal::CaptureStderr();
  // One run sets the table aside and takes the waiting packets. Each packet carries a board's full
  // standings, so one mail run is enough to build the table again.
  EXPECT_EQ(lg.exchange(alpha), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("RATLBONE.LGT line 2 is damaged: set aside as RATLBONE.LGT.bad"), std::string::npos) << err;
  EXPECT_EQ(alpha.read("RATLBONE.LGT.bad"), "Rattle-Bones league table 1\nPlayer half a line");
  EXPECT_NE(alpha.read("RATLBONE.LGL").find("set aside as RATLBONE.LGT.bad"), std::string::npos);
  EXPECT_EQ(lg.page(alpha), lg.page(beta));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(lg.exchange(alpha), 0);
  // The damage is reported once; the rebuilt table gives no more noise.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ThreeBoards, TheLeaguesNameIsWhatCallersSee) {
  // The settings are written anew here, so the Outbound line is given again along with the name.
  for (auto& b : lg.boards) lg.write_settings(*b, "Outbound out\nName The Bone Yard League\n");
  two_exchanges();
  // Called only to draw the screen that the next check reads.
  lg.page(alpha);
  EXPECT_NE(alpha.s.screen.row_text(1).find("The Bone Yard League standings for December 2026"), std::string::npos)
      << alpha.s.screen.row_text(1);
  EXPECT_NE(alpha.read("LEAGUE.ASC").find("The Bone Yard League Standings for December 2026"), std::string::npos);
  EXPECT_EQ(alpha.read("LEAGUE.ASC").find("League 7"), std::string::npos);
}

// A star: Alpha is the hub, linked to each board; the others link only to it.
TEST_F(ThreeBoards, AHubCarriesEveryBoardsPacketsToEveryOther) {
  // The outbound folders are the other boards' inbound folders, so packets arrive as they are
  // written and no carry() is needed.
  lg.write_settings(alpha, "Hub yes\nOutbound ../BETA/in\nOutbound ../GAMMA/in\n");
  lg.write_settings(beta, "Outbound ../ALPHA/in\n");
  lg.write_settings(gamma, "Outbound ../ALPHA/in\n");
  // The hub goes last: in the first round it finds both packets and passes them on, and in the
  // second the others take them. The 0 also covers boards that get their own packet back from the
  // hub.
  for (int round = 0; round < 2; ++round)
    for (Board* b : {&beta, &gamma, &alpha}) EXPECT_EQ(lg.exchange(*b), 0) << b->id << " round " << round;
  const std::vector<std::string> page = lg.page(alpha);
  ASSERT_EQ(page.size(), 6u) << ::testing::PrintToString(page);
  EXPECT_EQ(lg.page(beta), page);
  EXPECT_EQ(lg.page(gamma), page);
  EXPECT_EQ(beta.read("LEAGUE.ASC"), alpha.read("LEAGUE.ASC"));
  // Gamma's packet reached Beta as Gamma signed it; Beta's own came back
  // and went quietly.
  EXPECT_FALSE(fs::exists(beta.in() + "/bad"));
  EXPECT_FALSE(fs::exists(gamma.in() + "/bad"));
}

TEST_F(ThreeBoards, StatusNamesEveryBoardAndTheSilentOnes) {
  two_exchanges();
  alpha.clock.set(2026, 12, 20, 9 * 3600.0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(lg.exchange(alpha, "STATUS"), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::vector<std::string> lines = split_lines(out);
  ASSERT_EQ(lines.size(), 4u) << out;
  EXPECT_EQ(lines[0], "League 7, month 2026-12");
  EXPECT_EQ(lines[1].substr(0, 44), pad_right("ALPHA", 13) + pad_right("The Dice Den", 31));
  EXPECT_NE(lines[2].find("2026-12  sequence 2026121043200  2026-12-10 12:00:00  2 players  silent for 10 days"),
            std::string::npos)
      << out;
  EXPECT_NE(lines[3].find("Snake Eyes BBS"), std::string::npos) << out;
  EXPECT_NE(lines[3].find("2 players  silent for 10 days"), std::string::npos) << out;
  auto status = [&] {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(lg.exchange(alpha, "status"), 0);
    return ::testing::internal::GetCapturedStdout();
  };
  alpha.clock.set(2026, 12, 17, 12 * 3600.0);  // seven days on
  EXPECT_EQ(status().find("silent"), std::string::npos);
  alpha.clock.set(2026, 12, 18, 12 * 3600.0);
  EXPECT_NE(status().find("2 players  silent for 8 days"), std::string::npos);

  // Refused packets are shown under the board they name; the same one again
  // is the same refusal.
  lg.session(beta, "ZED", 5000);
  lg.exchange(beta);
  std::string forged = beta.read("out/" + files_in(beta.out()).back());
  forged[forged.find("Player 5900") + 7] = '6';
  alpha.clock.set(2026, 12, 20, 9 * 3600.0);
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(alpha.in() + "/" + name, std::ios::binary) << bytes;
  };
  put("forged.rbl", forged);
  put("GAMMA-2026122000001.rbl", "Rattle-Bones league packet 1\nBoard GAM");
  put("junk.rbl", "junk\n");
  EXPECT_EQ(lg.exchange(alpha), 1);
  alpha.clock.set(2026, 12, 21, 10 * 3600.0);
  put("forged.rbl", forged);
  forged[forged.find("Player 6900") + 7] = '7';
  put("forged2.rbl", forged);
  EXPECT_EQ(lg.exchange(alpha), 1);
  std::string out2 = status();
  EXPECT_NE(out2.find("BETA         Bones Alley                    2026-12  sequence"), std::string::npos) << out2;
  EXPECT_NE(out2.find("\n             refused 2 packets this month; the last at 2026-12-21 10:00:00: the signature "
                      "does not match board BETA's key\n"),
            std::string::npos)
      << out2;
  EXPECT_NE(out2.find("\n             refused 1 packet this month; the last at 2026-12-20 09:00:00: does not end with "
                      "a whole line\n"),
            std::string::npos)
      << out2;
  EXPECT_NE(out2.find("\n(unknown)    packets that name no board\n             refused 1 packet this month; the "
                      "last at 2026-12-20 09:00:00: too short\n"),
            std::string::npos)
      << out2;
  // A new month counts afresh, and still names the last.
  alpha.clock.set(2027, 1, 2, 10 * 3600.0);
  out2 = status();
  EXPECT_NE(out2.find("refused 0 packets this month; the last at 2026-12-21 10:00:00"), std::string::npos) << out2;
}

}  // namespace
}  // namespace rb::league::test

namespace rb::league::test {
namespace {

// Alpha's sysop coordinates: the roster comes from Alpha's board, signed.
struct Coordinated : ThreeBoardLeague {
  Coordinated() {
    // Every board is given the coordinator's public key, Alpha's included, so each can check who
    // signed a roster.
    for (auto& b : lg.boards) lg.write_settings(*b, "Outbound out\nCoordinator " + to_hex(alpha.key) + "\n");
    lg.session(alpha, "JOHN SMITH", 1500);
    lg.session(beta, "ANN LEE", 900);
    lg.session(gamma, "BOB", 40);
  }
  // Here the carry comes last, so a second round starts with the mail already delivered.
  void round() {
    for (auto& b : lg.boards) lg.exchange(*b);
    lg.carry();
  }
  // The coordinator's next roster, as a file in Alpha's folder.
  int send(const std::string& text) {
    std::ofstream(alpha.dir + "/next-roster.txt") << text;
    ::testing::internal::CaptureStdout();
    // The output is captured to keep the test log quiet; only the return code goes back to the
    // caller.
    const int rc = lg.exchange(alpha, "ROSTER next-roster.txt");
    ::testing::internal::GetCapturedStdout();
    return rc;
  }
  std::string line(const Board& b, const PublicKey& k) const { return b.id + " " + to_hex(k) + " " + b.name + "\n"; }
};

TEST_F(Coordinated, ANewBoardAndAReplacedKeyAreOneRosterPacket) {
  round();
  round();
  // Beta's key leaked: its sysop makes a new one; a packet under the old
  // key is still on its way.
  lg.session(beta, "ANN LEE", 5000);
  {
    InBoard here(beta);
    Packet p{"BETA", 7, "2026-12", 2026121099999, {{"ANN LEE", 99999, 0, 1, 0}}};
    std::ofstream("../stale.rbl") << encode_packet(p, load_key());
    fs::rename("RATLBONE.KEY", "RATLBONE.KEY.leaked");
  }
  PublicKey fresh{};
  {
    InBoard here(beta);
    fresh = make_or_load_key().public_key;
  }
  lg.boards.push_back(std::make_unique<Board>(lg.root.path(), "DELTA", "Lucky Seven"));
  Board& delta = *lg.boards.back();
  fs::copy_file(lg.root.path() + "/RATLBONE.SLB", delta.dir + "/RATLBONE.SLB");
  lg.write_settings(delta, "Outbound out\nCoordinator " + to_hex(alpha.key) + "\n");
  fs::create_directory(delta.dir + "/roster");
  std::ofstream(delta.dir + "/RATLBONE.LGE", std::ios::app) << "Roster roster/mine.txt\n";
  lg.session(delta, "DORA", 300);
  EXPECT_EQ(lg.exchange(beta), 2);  // the old roster does not hold Beta's new key
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(lg.exchange(delta), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ratlbone: league: no roster yet: ask the coordinator\n");

  ASSERT_EQ(send("# league 7\n" + line(alpha, alpha.key) + line(beta, fresh) + line(gamma, gamma.key) +
                 line(delta, delta.key)),
            0);
  lg.carry();
  // Beta's stale packet arrives with the new roster.
  fs::rename(lg.root.path() + "/stale.rbl", gamma.in() + "/stale.rbl");
  for (auto& b : lg.boards) lg.exchange(*b);
  lg.carry();
  for (auto& b : lg.boards) lg.exchange(*b);
  const std::vector<std::string> page = lg.page(alpha);
  ASSERT_EQ(page.size(), 4u) << ::testing::PrintToString(page);
  EXPECT_EQ(page[0], "   1.  ANN LEE             Bones Alley                            5,900");
  EXPECT_EQ(page[2], "   3.  DORA                Lucky Seven                              300");
  for (auto& b : lg.boards) EXPECT_EQ(lg.page(*b), page) << b->id;
  EXPECT_NE(gamma.read("in/bad/REFUSED.LOG").find("stale.rbl: the signature does not match board BETA's key"),
            std::string::npos);
  EXPECT_EQ(beta.read("../roster.txt").rfind("# Rattle-Bones league roster version ", 0), 0u);
  EXPECT_NE(delta.read("roster/mine.txt").find("DELTA " + to_hex(delta.key)), std::string::npos);
  EXPECT_NE(delta.read("RATLBONE.LGL").find("from the coordinator: 4 boards"), std::string::npos);
}

// The roster file names the version it holds: a table damaged or deleted
// and built again does not make an older roster newer.
TEST_F(Coordinated, ALostTableTakesNoOlderRosterAndSendsNoLowerVersion) {
  const std::string roster = "# league 7\n" + line(alpha, alpha.key) + line(beta, beta.key) + line(gamma, gamma.key);
  ASSERT_EQ(send(roster), 0);
  const std::string first_name = files_in(alpha.out()).back();
  const std::string first = alpha.read("out/" + first_name);
  lg.carry();
  round();
  alpha.clock.set(2026, 12, 11, 9 * 3600.0);
  ASSERT_EQ(send("# league 7, renamed\n" + line(alpha, alpha.key) + line(beta, beta.key) + line(gamma, gamma.key)), 0);
  const std::string second_name = files_in(alpha.out()).back();
  const std::string second = alpha.read("out/" + second_name);
  lg.carry();
  round();
  const std::string held = beta.read("../roster.txt");
  ASSERT_NE(held.find("renamed"), std::string::npos) << held;
  const int64_t version = roster_file_version(held);

  for (const char* loss : {"damaged", "deleted"}) {
    SCOPED_TRACE(loss);
    for (Board* b : {&alpha, &beta}) {
      if (std::string(loss) == "damaged") std::ofstream(b->dir + "/RATLBONE.LGT") << "Rattle-Bones league table 1\nX\n";
      else fs::remove(b->dir + "/RATLBONE.LGT");
    }
    // The older roster comes again, and the one held.
    std::ofstream(beta.in() + "/" + first_name) << first;
    std::ofstream(beta.in() + "/" + second_name) << second;
    ::testing::internal::CaptureStderr();
    lg.exchange(beta);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(first_name + " refused: roster version "), std::string::npos) << err;
    EXPECT_EQ(err.find(second_name), std::string::npos) << err;
    EXPECT_EQ(beta.read("../roster.txt"), held);
    EXPECT_TRUE(files_in(beta.in()).empty());
    // The coordinator's next roster is newer than the one every board holds.
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(send(roster), 0);
    ::testing::internal::GetCapturedStderr();
    const int64_t next = roster_file_version(alpha.read("../roster.txt"));
    EXPECT_GT(next, version);
    for (const std::string& f : files_in(alpha.out())) fs::remove(alpha.out() + "/" + f);
    // Put back as it was for the next loss.
    std::ofstream(lg.root.path() + "/roster.txt") << held;
    for (Board* b : {&alpha, &beta}) {
      InBoard here(*b);
      Table t = read_table();
      t.roster_version = version;
      write_table(t);
    }
  }
}

TEST_F(Coordinated, RostersNotFromTheCoordinatorOrNotNewerAreRefused) {
  const std::string good = "# league 7\n" + line(alpha, alpha.key) + line(beta, beta.key) + line(gamma, gamma.key);
  ASSERT_EQ(send(good), 0);
  const std::string first = files_in(alpha.out()).back();
  const std::string first_bytes = alpha.read("out/" + first);
  lg.carry();
  EXPECT_EQ(lg.exchange(beta), 0);
  // The roster as Beta holds it after the first one; the offers below must leave it byte for byte
  // the same.
  const std::string held = beta.read("../roster.txt");

  auto offer = [&](const std::string& name, const RosterPacket& p, Board& signer) {
    InBoard here(signer);
    // The file goes straight into Beta's inbound folder, signed with the key of whichever board is
    // passed in.
    std::ofstream(beta.in() + "/" + name) << encode_roster_packet(p, load_key());
  };
  // A newer version with valid lines: signed by the coordinator it would be fit to take, so each
  // variant below differs from it in one respect.
  RosterPacket p{7, roster_file_version(held) + 1, split_lines(good)};
  RosterPacket two_for_one = p;
  two_for_one.lines.push_back("DELTA " + to_hex(gamma.key) + " Gamma Again");
  offer("twokeys.rbl", two_for_one, alpha);
  offer("fromgamma.rbl", p, gamma);
  RosterPacket other = p;
  other.league = 8;
  offer("league8.rbl", other, alpha);
  RosterPacket older = p;
  // One above the held version less two is one below it: older than the current roster, and not a
  // re-send of it either.
  older.version -= 2;
  offer("older.rbl", older, alpha);
  std::ofstream(beta.in() + "/" + first) << first_bytes;  // a re-send: quiet
  EXPECT_EQ(lg.exchange(beta), 1);
  EXPECT_EQ(beta.read("../roster.txt"), held);
  const std::string log = beta.read("in/bad/REFUSED.LOG");
  for (const char* want : {"twokeys.rbl: roster line 5: board DELTA has the key of board GAMMA",
                           "fromgamma.rbl: the roster's signature does not match the coordinator's key",
                           "league8.rbl: a roster of league 8", "older.rbl: roster version "})
    EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
  // The roster already held came again unchanged, so it leaves no line in the log although the run
  // refused others.
  EXPECT_EQ(log.find(first), std::string::npos) << log;
  // Only the coordinator's own board may send one.
  std::ofstream(beta.dir + "/next-roster.txt") << good;
  // Beta's file is a valid roster; the command fails because Beta's key is not the coordinator's.
  EXPECT_EQ(lg.exchange(beta, "ROSTER next-roster.txt"), 2);
}

}  // namespace
}  // namespace rb::league::test
