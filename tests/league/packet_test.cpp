/*
 * Exercises the signed text format that carries a board's standings, and the roster file that goes
 * through the same first checks. The tests build bytes with the encoders or by hand and feed them,
 * whole or damaged, to the parsers. Parsing and verifying are separate steps: parse_packet() takes
 * no key and hands back the body and signature, which the caller must pass to verify(). A
 * hand-built packet can therefore test the parser's rules without being signed.
 */
#include "league/packet.h"

#include <gtest/gtest.h>

#include "league/roster_packet.h"

#include "support/test_session.h"

namespace rb::league {
namespace {

// The second numbers, 500 and -500, make a round trip keep the sign, and the sequence is above
// 4294967295, so it needs more than 32 bits.
Packet sample() {
  Packet p;
  p.board = "ALPHA";
  p.league = 7;
  p.month = "2026-12";
  p.sequence = 2026122443200;
  p.players = {{"JOHN SMITH", 1500, 500, 3, 1}, {"MARY", 200, -500, 1, 0}};
  return p;
}

// Members are built in the order declared, so the temporary folder exists before
// make_or_load_key() runs; keep dir first.
struct LeagueSignedPacket : ::testing::Test {
  test::TempDir dir;
  KeyPair key = make_or_load_key();
};

TEST_F(LeagueSignedPacket, PacketReadsBackAsWrittenAndItsSignatureHolds) {
  const std::string bytes = encode_packet(sample(), key);
  const ParseResult r = parse_packet(bytes);
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_EQ(r.ok->packet, sample());
  EXPECT_TRUE(verify(key.public_key, r.ok->body, r.ok->signature));
  EXPECT_EQ(r.ok->body, packet_body(sample()));
}

TEST_F(LeagueSignedPacket, EveryChangedByteIsCaught) {
  const std::string bytes = encode_packet(sample(), key);
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string b = bytes;
    // Flipping the lowest bit changes any byte, so no pass repeats the original: 'A' (0x41)
    // becomes '@' (0x40).
    b[i] = static_cast<char>(b[i] ^ 0x01);
    const ParseResult r = parse_packet(b);
    // Either step may catch the change. The && also keeps r.ok from being dereferenced when the
    // parser has refused.
    EXPECT_FALSE(r.ok && verify(key.public_key, r.ok->body, r.ok->signature)) << "byte " << i;
  }
  EXPECT_FALSE(parse_packet(bytes + "x\n").ok);           // a line after the signature
  EXPECT_FALSE(parse_packet(bytes.substr(0, 100)).ok);     // cut short
}

// Both signed files meet the same first checks, and say why they refuse.
TEST_F(LeagueSignedPacket, BothKindsGiveTheSameReasonsForABrokenFile) {
  const std::string packet = encode_packet(sample(), key);
  const std::string roster = encode_roster_packet({7, 5, {"ALPHA key The Dice Den"}}, key);
  // The intact roster must parse first, so that the refusals below come from the damage done to
  // it.
  ASSERT_TRUE(parse_roster_packet(roster).ok) << parse_roster_packet(roster).why;
  const std::string big = "larger than " + std::to_string(kMaxPacketBytes) + " bytes";
  // The expected reasons also fix the order of the checks. A file of kMaxPacketBytes + 1 newlines
  // has no heading either, yet must be refused for its size. The "too short" cases are cut just
  // before a line begins, so they still end in a newline and get past the whole-line check.
  const struct {
    std::string bytes, why;
  } packet_cases[] = {
      {std::string(kMaxPacketBytes + 1, '\n'), big},
      {packet.substr(0, packet.size() - 1), "does not end with a whole line"},
      {"", "does not end with a whole line"},
      {packet.substr(0, packet.find("Players")), "too short"},
      {"X" + packet, "not a Rattle-Bones league packet"},
      {packet.substr(0, packet.rfind("Signature")) + "Signature 00\n", "bad Signature line"},
  }, roster_cases[] = {
      {std::string(kMaxPacketBytes + 1, '\n'), big},
      {roster.substr(0, roster.size() - 1), "does not end with a whole line"},
      {roster.substr(0, roster.find("Lines")), "too short"},
      {"X" + roster, "not a Rattle-Bones league roster"},
      {roster.substr(0, roster.find("Version")) + "Version 05\n" + roster.substr(roster.find("Lines")),
       "bad Version line"},
      {roster.substr(0, roster.rfind("Signature")) + "Signature 00\n", "bad Signature line"},
  };
  for (const auto& c : packet_cases) {
    const ParseResult r = parse_packet(c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.why, c.why) << c.bytes.substr(0, 40);
  }
  for (const auto& c : roster_cases) {
    const RosterParseResult r = parse_roster_packet(c.bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.why, c.why) << c.bytes.substr(0, 40);
  }
}

TEST(LeaguePacket, RefusesMalformedLinesAndValuesOutOfBounds) {
  const std::string sig = "Signature " + std::string(128, '0') + "\n";
  // The defaults make a valid packet around one player line, so a bad case below can spoil a
  // single value.
  auto packet = [&](const std::string& player, const std::string& head_board = "ALPHA",
                    const std::string& month = "2026-12", const std::string& count = "1") {
    return "Rattle-Bones league packet 1\nBoard " + head_board + "\nLeague 7\nMonth " + month +
           "\nSequence 5\nPlayers " + count + "\n" + player + sig;
  };
  ASSERT_TRUE(parse_packet(packet("Player 10 0 1 0 JOHN\n")).ok) << parse_packet(packet("Player 10 0 1 0 JOHN\n")).why;
  const std::string bad[] = {
      packet("Player 0 0 1 0 JOHN\n"),                        // score 0 is not a standing
      packet("Player 922337203685478 0 1 0 JOHN\n"),          // above the player file's range
      packet("Player 010 0 1 0 JOHN\n"),                      // leading zero
      packet("Player 10 32768 1 0 JOHN\n"),                   // loans beyond 16 bits
      packet("Player 10 0 32 0 JOHN\n"),                      // days played beyond a month
      packet("Player 10 0 1 0 " + std::string(31, 'J') + "\n"),  // name too long
      packet("Player 10 0 1 0 \n"),                           // no name
      packet("Player 10 0 1 0 JOHN\n", "alpha"),              // IDs are written upper case
      packet("Player 10 0 1 0 JOHN\n", "ALPHA", "2026-13"),
      packet("Player 10 0 1 0 JOHN\n", "ALPHA", "2026-12", "2"),  // count does not match
      std::string(kMaxPacketBytes + 1, '\n'),
  };
  for (const std::string& b : bad) EXPECT_FALSE(parse_packet(b).ok) << b;
  // A name is cleaned like a caller's: control bytes are blanks, blanks
  // around it go, code page 437 letters stay; the packet counts.
  const struct {
    std::string name, shown;
  } names[] = {
      {" john q ", "JOHN Q"},          {"JO\x1b[2JHN", "JO [2JHN"}, {"BELL\x07", "BELL"},
      {"\rCARRIAGE", "CARRIAGE"},      {"V\vF\fT\tX\x7f", "V F T X"}, {"M\x9a" "LLER \x9b", "M\x9a" "LLER \x9b"},
      {"IAC\xff\xfb\x01", "IAC\xff\xfb"}, {std::string(29, 'N') + "\x1b", std::string(29, 'N')},
  };
  // Only the control byte itself turns blank: in "JO\x1b[2JHN" the "[2J" stays as plain text.
  // Bytes from 0x80 up are kept, so "IAC\xff\xfb\x01" loses just its last byte, blanked and then
  // trimmed.
  for (const auto& c : names) {
    const ParseResult r = parse_packet(packet("Player 10 0 1 0 " + c.name + "\n"));
    ASSERT_TRUE(r.ok) << r.why << " " << c.name;
    EXPECT_EQ(r.ok->packet.players[0].name, c.shown);
  }
  EXPECT_FALSE(parse_packet(packet("Player 10 0 1 0 \x1b\x07\n")).ok);  // nothing left of it
  EXPECT_FALSE(parse_packet(packet("Player 10 0 1 0 JOHN\n", "ALPHA\r")).ok);  // elsewhere a control byte is refused
}

}  // namespace
}  // namespace rb::league
