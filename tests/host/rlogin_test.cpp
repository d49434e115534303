/*
 * Checks the two readers for an rlogin caller's bytes. HandshakeReader collects the opening zero
 * byte and three zero-ended fields, then keeps what follows in rest(); RloginInput takes window
 * size reports out of the later stream and returns the keys. Both keep state between feeds, so the
 * same bytes are sent in pieces of several sizes.
 */
#include "host/rlogin.h"

#include <gtest/gtest.h>

namespace rb::host {
namespace {

using S = HandshakeReader::State;
using namespace std::string_literals;

TEST(HostRlogin, TheHandshakeInAnyPiecesAndWhatFollowsIt) {
  // The s suffix keeps the length of the literal; a string built from a plain pointer would stop
  // at the leading zero and be empty.
  const std::string hs = "\0k3yOfBoard\0Ann Example\0xtrn=RATLBONE\0"s;
  const std::string after = "\xff\xff" "ss\0\x18\0P\0\0\0\0" "y"s;
  for (size_t step : {1u, 2u, 5u, 100u}) {
    HandshakeReader r;
    const std::string all = hs + after;
    S s = S::More;
    // Feeding goes on after Done. With a step of 1 the handshake ends well before the input does,
    // and the later bytes must still gather in rest(), in order.
    for (size_t i = 0; i < all.size(); i += step) s = r.feed(all.substr(i, step));
    ASSERT_EQ(s, S::Done) << step;
    EXPECT_EQ(r.handshake().client_user, "k3yOfBoard");
    EXPECT_EQ(r.handshake().server_user, "Ann Example");
    EXPECT_EQ(r.handshake().terminal, "xtrn=RATLBONE");
    EXPECT_EQ(r.rest(), after) << step;
  }
  // Empty fields are a handshake still: what they hold is judged later.
  HandshakeReader e;
  // One zero opens the handshake and the other three end its empty fields.
  EXPECT_EQ(e.feed("\0\0\0\0"s), S::Done);
}

TEST(HostRlogin, MalformedHandshakesAreBad) {
  // The limits are checked on both sides: 64 bytes for a user and 128 for the terminal type pass
  // at the end of this test, one more is refused.
  const std::string field64(64, 'k'), field65(65, 'k');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Ann\r\n", "the first byte is not zero"},              // a telnet or raw caller typing
      {"\xff\xfd\x18"s, "the first byte is not zero"},         // a telnet client's offers
      {"\0"s + field65, "client user is too long"},
      {"\0key\0"s + field65, "server user is too long"},
      {"\0key\0Ann\0"s + std::string(129, 'v'), "terminal type is too long"},
      {"\0key\0Ann\r\nX\0ansi/9600\0"s, "control byte in the server user"},
      {"\0key\0Ann\x1b[2J\0ansi/9600\0"s, "control byte in the server user"},
      {"\0ke\x7fy\0"s, "control byte in the client user"},
  };
  for (const auto& [bytes, why] : cases) {
    HandshakeReader r;
    EXPECT_EQ(r.feed(bytes), S::Bad) << bytes;
    EXPECT_NE(r.fault().find(why), std::string::npos) << r.fault();
    EXPECT_EQ(r.feed("\0\0\0\0"s), S::Bad);  // nothing brings it back
  }
  HandshakeReader longest;
  EXPECT_EQ(longest.feed("\0"s + field64 + "\0"s + field64 + "\0"s + std::string(128, 'v') + "\0"s), S::Done);
  // Too few bytes is not a fault: without the closing zeros the reader waits for more.
  HandshakeReader half;
  EXPECT_EQ(half.feed("\0key\0Ann"s), S::More);
}

TEST(HostRlogin, WindowSizeReportsAreNotKeys) {
  const std::string report = "\xff\xff" "ss\0\x19\0\x50\0\0\0\0"s;  // 25 rows, 80 columns
  // Literals are split after \xff where the next letter is a hex digit, or the compiler would read
  // it as part of the escape.
  struct Case {
    std::string in, keys;
  } cases[] = {
      {"ab" + report + "cd", "abcd"},
      {"\xff" "a", "\xff" "a"},                                // an 8-bit key
      {"\xff\xff" "sx", "\xff\xff" "sx"},                      // not a report after all
      {"\xff\xff\xff" "ss\0\x19\0\x50\0\0\0\0z"s, "\xff" "z"},  // a key, then a report
      {report + report, ""},
  };
  for (const Case& c : cases) {
    for (size_t step : {1u, 3u, 64u}) {
      RloginInput in;
      std::string keys;
      // With a step of 1 a report's first 0xff arrives alone, so it must be held until later bytes
      // show whether it is a key.
      for (size_t i = 0; i < c.in.size(); i += step) keys += in.feed(c.in.substr(i, step));
      EXPECT_EQ(keys, c.keys) << step;
    }
  }
  RloginInput in;
  in.feed(report);
  // Each size is two bytes, high byte first: 0x00 0x19 is 25 rows, 0x00 0x50 is 80 columns.
  EXPECT_EQ(in.rows(), 25);
  EXPECT_EQ(in.cols(), 80);
}

}  // namespace
}  // namespace rb::host
