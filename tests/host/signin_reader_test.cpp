/*
 * Drives SignInReader without a socket: feed() takes raw bytes, next_line() gives a finished line
 * or false, and take_output() hands over what should go back to the caller. The constructor flag
 * turns telnet handling on. One reader keeps its option states, half-read commands and typed-ahead
 * bytes from call to call, so the order of reads within a test matters. The last test checks
 * password_length on its own.
 */
#include "host/signin_reader.h"

#include "host/sign_in.h"

#include <gtest/gtest.h>

namespace rb::host {
namespace {

const std::string IAC = "\xff";
// These start from a std::string, so each plus joins text; adding two bare literals would not
// compile.
const std::string WILL = IAC + "\xfb", WONT = IAC + "\xfc", DO = IAC + "\xfd", DONT = IAC + "\xfe";

// Feeds `bytes` and reads one line; returns the line (or "<none>") and what
// was sent back.
struct Read {
  std::string line;
  std::string out;
};
Read read(SignInReader& r, const std::string& bytes, bool secret = false, size_t max = 30) {
  r.feed(bytes);
  std::string line;
  // next_line must run before take_output, since echo and telnet replies are produced while the
  // line is read.
  const bool done = r.next_line(max, secret, line);
  return {done ? line : "<none>", r.take_output()};
}

TEST(SignInReader, TelnetOffersEchoAndSgaAndAnswersEachRequestOnce) {
  SignInReader r(true);
  EXPECT_EQ(r.greeting(), WILL + "\x01" + WILL + "\x03");
  // The cases run in order on one reader, so each starts from the option states the last one left.
  // ECHO counts as on after the first case, which is why DONT ECHO is confirmed later and DO ECHO
  // then gets a fresh WILL.
  struct Case {
    std::string in, reply, why;
  } cases[] = {
      {DO + "\x01" + DO + "\x03", "", "answers to our offers are not answered"},
      {DO + "\x1f", WONT + "\x1f", "a request for something we do not do is refused"},
      {DO + "\x1f", WONT + "\x1f", "asked again while off, it is refused again (a refusal is never answered)"},
      {WILL + "\x03", DO + "\x03", "the client's SGA is welcome"},
      {WILL + "\x18", DONT + "\x18", "its terminal type is not asked for"},
      {WILL + "\x18", DONT + "\x18", "offered again while off, it is refused again"},
      {WONT + "\x18", "", "a WONT for what is off needs nothing"},
      {DONT + "\x01", WONT + "\x01", "ECHO turned off is confirmed"},
      {DO + "\x01", WILL + "\x01", "and on again"},
      {IAC + "\xfa\x1f\x00\x50\x00\x18" + IAC + "\xf0" + IAC + "\xf1", "", "subnegotiation and NOP mean nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(r, c.in).out, c.reply) << c.why;
}

TEST(SignInReader, AClientThatRefusesTheOffersIsNotAnsweredBack) {
  SignInReader r(true);
  // The greeting makes the offers; the refusals after it are answers, and replying to them could
  // start an endless exchange.
  r.greeting();
  EXPECT_EQ(read(r, DONT + "\x01" + DONT + "\x03").out, "");
}

TEST(SignInReader, LinesAsTelnetAndRawClientsEndThem) {
  // The zero is added as a char because a literal "\r\0" would be cut at its zero.
  for (const std::string& end : {std::string("\r\n"), std::string("\r") + '\0', std::string("\r")}) {
    SignInReader r(true);
    const Read got = read(r, "Ann" + end + "Bo\r");
    EXPECT_EQ(got.line, "Ann");
    EXPECT_EQ(got.out, "Ann\r\n");
    // Bo came in the same feed as the first line. After a bare CR its B must stay, where an LF or
    // a zero would have been swallowed.
    std::string second;
    ASSERT_TRUE(r.next_line(30, false, second)) << "type-ahead is kept";
    EXPECT_EQ(second, "Bo");
  }
  SignInReader raw(false);
  EXPECT_EQ(read(raw, "Cy\r\n").line, "Cy");
  std::string none;
  // The LF after Cy's CR must not count as a second, empty line.
  EXPECT_FALSE(raw.next_line(30, false, none)) << "CR LF is one ending";
  EXPECT_EQ(read(raw, "Di\n").line, "Di");
}

TEST(SignInReader, EditingAndWhatNeverEntersALine) {
  // Taking back a character echoes backspace, space, backspace. \x15 clears the line, so "ab"
  // gives that echo twice, and a backspace on an empty line echoes nothing. Escape sequences go as
  // a whole, so the letters inside them do not land in the line.
  struct Case {
    std::string in, line, echo;
  } cases[] = {
      {"Abx\b\x7f" "c\r", "Ac", "Abx\b \b\b \bc\r\n"},
      {"ab\x15" "cd\r", "cd", "ab\b \b\b \bcd\r\n"},
      {"a\x01\x07\tb\r", "ab", "ab\r\n"},
      {"a\x1b[A\x1bOPb\x1b[15~c\r", "abc", "abc\r\n"},
      {"\xe9t\xff\xff\xc3\xa9\r", "t", "t\r\n"},
      {"\b\r", "", "\r\n"},
  };
  for (const Case& c : cases) {
    SignInReader r(true);
    const Read got = read(r, c.in);
    EXPECT_EQ(got.line, c.line);
    EXPECT_EQ(got.out, c.echo);
  }
}

TEST(SignInReader, LinesStopAtTheirLimitAndSecretsAreNotEchoed) {
  SignInReader r(false);
  // With a limit of 4, "abcd" is kept and the e and f each ring the bell.
  const Read name = read(r, "abcdef\r", false, 4);
  EXPECT_EQ(name.line, "abcd");
  EXPECT_EQ(name.out, "abcd\a\a\r\n");
  // The backspace turns hunter22 into hunter2 before the 3 is added, and only the line end is
  // echoed.
  const Read pw = read(r, "hunter22\b3\r", true);
  EXPECT_EQ(pw.line, "hunter23");
  EXPECT_EQ(pw.out, "\r\n");
  const Read longest = read(r, std::string(500, 'p') + "\r", true, SignInReader::kMaxSecret);
  EXPECT_EQ(longest.line.size(), SignInReader::kMaxSecret);
}

TEST(SignInReader, ACommandSplitAcrossReadsIsFinishedByTheNext) {
  SignInReader r(true);
  r.greeting();
  // The command comes in three feeds: IAC, then DO, then the option. Both the half command and the
  // "pa" typed before it must last until the line ends as "pass".
  EXPECT_EQ(read(r, "pa" + IAC).line, "<none>");
  EXPECT_EQ(read(r, "\xfd").out, "");
  const Read got = read(r, "\x1fss\r", true);
  EXPECT_EQ(got.line, "pass");
  EXPECT_EQ(got.out, WONT + "\x1f" + "\r\n");
}

TEST(SignInReader, TypedAheadInputCanBeDropped) {
  SignInReader r(false);
  r.feed("guess1\rguess2\r");
  std::string line;
  ASSERT_TRUE(r.next_line(30, true, line));
  // guess2 was already a complete line, so the discard drops finished lines as well as partial
  // ones.
  r.discard_input();
  EXPECT_FALSE(r.next_line(30, true, line));
}

TEST(SignInReader, ASecretIsEveryByteTypedAndAnOverlongOneIsMarked) {
  SignInReader tn(true);
  tn.greeting();
  // 8-bit bytes are kept, IAC IAC is one 255, control keys edit.
  std::string line;
  tn.feed("M\xc3\xbcnchen" + IAC + IAC + "\x01x\b!\r\n");
  // \x01 is dropped and the backspace takes back the x, so only the exclamation mark is left of
  // that stretch.
  ASSERT_TRUE(tn.next_line(SignInReader::kMaxSecretBytes, true, line));
  EXPECT_EQ(line, "M\xc3\xbcnchen\xff!");
  EXPECT_FALSE(tn.overlong());
  EXPECT_EQ(tn.take_output(), "\r\n") << "nothing of it echoed";
  // A backspace takes back a whole UTF-8 character, or one byte of another set.
  SignInReader raw(false);
  raw.feed("ab\xc3\xa9\x7f\x82\x7f\xe9\x7f!\r");
  // The first \x7f removes both bytes of a UTF-8 character. \x82 and \xe9 then stand alone without
  // forming one, so one byte goes each time.
  ASSERT_TRUE(raw.next_line(SignInReader::kMaxSecretBytes, true, line));
  EXPECT_EQ(line, "ab!");
  // Names stay printable ASCII.
  raw.feed("Caf\xc3\xa9\r");
  ASSERT_TRUE(raw.next_line(30, false, line));
  EXPECT_EQ(line, "Caf");
  // Past the limit the secret is marked, never cut to fit and taken.
  raw.feed(std::string(SignInReader::kMaxSecretBytes + 1, 'p') + "\r" + "short\r");
  ASSERT_TRUE(raw.next_line(SignInReader::kMaxSecretBytes, true, line));
  EXPECT_TRUE(raw.overlong());
  EXPECT_EQ(raw.take_output().find('\a'), std::string::npos);
  ASSERT_TRUE(raw.next_line(SignInReader::kMaxSecretBytes, true, line));
  EXPECT_FALSE(raw.overlong()) << "the next line starts afresh";
  EXPECT_EQ(line, "short");
}

TEST(SignInReader, APasswordsLengthIsWhatWasTyped) {
  // Valid UTF-8 is counted in characters, anything else in bytes: the third password has 12 bytes
  // but 11 characters, as one letter takes two bytes.
  struct Case {
    std::string pw;
    size_t len;
  } cases[] = {
      {"password", 8},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 8},  // eight accented letters in UTF-8
      {"M\xc3\xbcnchen2024", 11},
      {"\xe2\x82\xac\xf0\x9f\x8e\xb2", 2},  // three and four bytes a character
      {"caf\xe9", 4},                          // one byte a character: not UTF-8
      {"\xc3", 1},                             // a cut sequence: bytes
  };
  for (const Case& c : cases) EXPECT_EQ(password_length(c.pw), c.len) << c.pw;
}

}  // namespace
}  // namespace rb::host
