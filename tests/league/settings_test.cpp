/*
 * Feeds settings and roster text to the two parsers as plain strings and checks the values they
 * return or the LeagueError they throw. No settings file has to exist, since the folder for
 * relative paths is passed in as a second argument. Parsed settings go on to league_title, which
 * shows the name when one is set and the league number otherwise. The refusal tests look for words
 * of the message as well as the throw, so a text refused for the wrong reason still fails.
 */
#include "league/settings.h"

#include <gtest/gtest.h>

#include "league/keys.h"

namespace rb::league {
namespace {

// Sixty-four hex digits make 32 bytes, each pair "aa" reading as 0xaa. Tests drop digits from it
// to get keys of a wrong length.
const std::string kKeyA = std::string(64, 'a');

TEST(LeagueSettings, ReadsEveryLineInAnyCaseWithCommentsAndRelativePaths) {
  const Settings s = parse_settings(
      "# the league of the dice\r\n"
      "board alpha-1   # our ID\n"
      "LEAGUE 42\n"
      "Inbound  in\n"
      "outbound /srv/binkd/out-to-beta\n"
      "Outbound out-to-gamma\n"
      "\n"
      "Roster /etc/league/roster.txt\n",
      "/bbs/door");
  EXPECT_EQ(s.board_id, "ALPHA-1");
  EXPECT_EQ(s.league, 42);
  EXPECT_EQ(s.inbound, "/bbs/door/in");
  // Outbound may be given more than once and keeps the order of its lines. The absolute path stays
  // as written, while out-to-gamma is joined to /bbs/door.
  EXPECT_EQ(s.outbound, (std::vector<std::string>{"/srv/binkd/out-to-beta", "/bbs/door/out-to-gamma"}));
  EXPECT_EQ(s.roster, "/etc/league/roster.txt");
  EXPECT_EQ(league_title(s, true), "League 42");
  EXPECT_FALSE(s.hub);
  EXPECT_FALSE(s.coordinator);
  const Settings named = parse_settings(
      "Board A\nLeague 1\nInbound i\nOutbound o\nRoster r\nname  The Bone Yard\nHUB Yes\nCoordinator " + kKeyA + "\n",
      "/d");
  EXPECT_EQ(league_title(named, false), "The Bone Yard");
  EXPECT_TRUE(named.hub);
  ASSERT_TRUE(named.coordinator);
  // Index 31 is the last of the 32 bytes, so the key was decoded to its end. The ASSERT before it
  // keeps an empty coordinator from being dereferenced.
  EXPECT_EQ((*named.coordinator)[31], 0xaa);
}

TEST(LeagueSettings, RefusesWhatItCannotUse) {
  const std::string good = "Board A\nLeague 1\nInbound i\nOutbound o\nRoster r\n";
  // `why` is a piece of the expected message, not the whole of it.
  struct Case {
    std::string text, why;
  } cases[] = {
      {"Board A\nLeague 1\nInbound i\nOutbound o\n", "no Roster"},
      {"League 1\nInbound i\nOutbound o\nRoster r\n", "no Board"},
      {"Board ABCDEFGHIJKLM\nLeague 1\nInbound i\nOutbound o\nRoster r\n", "1-12"},
      {"Board A_B\nLeague 1\nInbound i\nOutbound o\nRoster r\n", "1-12"},
      {"Board A\nLeague 1000\nInbound i\nOutbound o\nRoster r\n", "1 to 999"},
      {"Board A\nLeague 0\nInbound i\nOutbound o\nRoster r\n", "1 to 999"},
      {"Board A\nLeague 7x\nInbound i\nOutbound o\nRoster r\n", "1 to 999"},
      {"Board A\nLeague 1\nInbound\nOutbound o\nRoster r\n", "needs a path"},
      {good + "Colour blue\n", "unknown setting"},
      {good + "Name " + std::string(31, 'N') + "\n", "1 to 30"},
      {good + "Name \x01\n", "1 to 30"},
      {good + "Hub maybe\n", "yes or no"},
      {good + "Coordinator " + kKeyA.substr(1) + "\n", "64 hex digits"},
  };
  // The base text has to parse by itself, or the cases that append one bad line to it would prove
  // nothing.
  EXPECT_NO_THROW(parse_settings(good, "/d"));
  for (const Case& c : cases) {
    try {
      parse_settings(c.text, "/d");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const LeagueError& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

TEST(LeagueRoster, NamesEachBoardWithItsKeyAndACleanName) {
  const Roster r = parse_roster("# ID key name\nalpha " + kKeyA + " The Dice Den\x1b[2J BBS\nBETA " +
                                std::string(64, 'B') + "\n");
  ASSERT_EQ(r.size(), 2u);
  // The ESC byte becomes a space and the rest of its sequence stays as ordinary text.
  EXPECT_EQ(r.at("ALPHA").name, "The Dice Den [2J BBS");  // no escape reaches a caller
  EXPECT_EQ(r.at("ALPHA").key[0], 0xaa);
  EXPECT_EQ(r.at("BETA").name, "BETA");  // no name: the ID stands in
  // IDs are compared after upper-casing, so "A" and "a" are one board even with different keys.
  EXPECT_THROW(parse_roster("A " + kKeyA + " x\na " + std::string(64, 'b') + " y\n"), LeagueError);  // twice
  // One key for two boards would let one board speak for both.
  try {
    // The second key is the first in capitals: keys are compared as bytes, not as typed.
    parse_roster("A " + kKeyA + " x\nB " + std::string(64, 'A') + " y\n");
    ADD_FAILURE() << "one key for two boards was taken";
  } catch (const LeagueError& e) {
    EXPECT_STREQ(e.what(), "roster line 2: board B has the key of board A");
  }
  EXPECT_THROW(parse_roster("A " + kKeyA.substr(2) + " x\n"), LeagueError);          // short key
  EXPECT_THROW(parse_roster("A " + std::string(64, 'g') + " x\n"), LeagueError);     // not hex
}

}  // namespace
}  // namespace rb::league
