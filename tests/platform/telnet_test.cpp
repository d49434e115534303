#include "platform/telnet.h"

#include <gtest/gtest.h>


namespace rb {
namespace {

using namespace telnet;

std::string cmd(uint8_t verb, uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

TEST(TelnetNegotiation, OffersEchoAndSgaOnce) {
  TelnetFilter t;
  EXPECT_EQ(t.offer(), cmd(kWill, kEcho) + cmd(kWill, kSga));
  EXPECT_EQ(t.offer(), "");  // already asked
  EXPECT_FALSE(t.ours_on(kEcho));
  EXPECT_EQ(t.input(cmd(kDo, kEcho) + cmd(kDo, kSga)), "");
  EXPECT_EQ(t.take_answers(), "") << "the caller's yes is an answer, not a request";
  EXPECT_TRUE(t.ours_on(kEcho));
  EXPECT_TRUE(t.ours_on(kSga));
}

// Each case: what the caller sends after the door's offer, and what the door
// answers, then the same again (a repeated request).
TEST(TelnetNegotiation, EveryRequestIsAnsweredAndNoAnswerIs) {
  struct Case {
    std::string in;
    std::string answer;
    std::string again;  // the answer when the caller sends `in` once more
    const char* what;
  } cases[] = {
      {cmd(kWill, kNaws), cmd(kDont, kNaws), cmd(kDont, kNaws), "window size: not wanted"},
      {cmd(kDo, kTtype), cmd(kWont, kTtype), cmd(kWont, kTtype), "a server has no terminal type"},
      {cmd(kWill, kTtype), cmd(kDont, kTtype), cmd(kDont, kTtype), "nor asks the caller's"},
      {cmd(kDo, kTimingMark), cmd(kWill, kTimingMark), cmd(kWill, kTimingMark),
       "every timing mark is marked"},
      {cmd(kDont, kTimingMark), "", "", "nothing to stop"},
      {cmd(kWill, kSga), cmd(kDo, kSga), "", "the caller's SGA is taken once"},
      {cmd(kDo, kBinary), cmd(kWill, kBinary), "", "8-bit output"},
      {cmd(kWill, kBinary), cmd(kDo, kBinary), "", "8-bit input"},
      {cmd(kWill, kEcho), cmd(kDont, kEcho), cmd(kDont, kEcho), "the caller must not echo too"},
      {cmd(kWill, kLinemode), cmd(kDont, kLinemode), cmd(kDont, kLinemode), "no line mode"},
      {cmd(kWont, kNaws), "", "", "a refusal of what was never asked"},
      {cmd(kDont, 200), "", "", "an unknown option that is off"},
      {cmd(kDo, 200), cmd(kWont, 200), cmd(kWont, 200), "an unknown option asked for"},
      {cmd(kDont, kEcho), "", "", "the offer refused: quiet"},
  };
  for (const auto& c : cases) {
    TelnetFilter t;
    t.offer();
    EXPECT_EQ(t.input("a" + c.in + "b"), "ab") << c.what;
    EXPECT_EQ(t.take_answers(), c.answer) << c.what;
    EXPECT_EQ(t.input(c.in), "") << c.what;
    EXPECT_EQ(t.take_answers(), c.again) << c.what << " (again)";
    // Byte by byte: a command cut between reads is answered the same.
    TelnetFilter split;
    split.offer();
    std::string answers;
    for (char ch : c.in) {
      split.input(std::string_view(&ch, 1));
      answers += split.take_answers();
    }
    EXPECT_EQ(answers, c.answer) << c.what << " (byte by byte)";
  }
}

TEST(TelnetNegotiation, EchoTurnedOffAndOnAgain) {
  TelnetFilter t;
  t.offer();
  t.input(cmd(kDont, kEcho));  // a client that keeps its line mode
  EXPECT_EQ(t.take_answers(), "");
  EXPECT_FALSE(t.ours_on(kEcho));
  t.input(cmd(kDo, kEcho));  // changes its mind
  EXPECT_EQ(t.take_answers(), cmd(kWill, kEcho));
  EXPECT_TRUE(t.ours_on(kEcho));
  t.input(cmd(kDont, kEcho));
  EXPECT_EQ(t.take_answers(), cmd(kWont, kEcho));
  t.input(cmd(kDont, kEcho));
  EXPECT_EQ(t.take_answers(), "");
  EXPECT_FALSE(t.ours_on(kEcho));
}

// A client opening the way BSD-style clients do on the telnet port (asking
// for SGA, offering its terminal type and window size) and answering the
// door's offer: one round of answers, then quiet, with echo and SGA on.
TEST(TelnetNegotiation, ClientOpeningSettlesInOneRound) {
  TelnetFilter door;
  door.offer();
  const std::string opening = cmd(kDo, kSga) + cmd(kWill, kTtype) + cmd(kWill, kNaws) +
                              cmd(kDo, kEcho);
  EXPECT_EQ(door.input(opening), "");
  EXPECT_EQ(door.take_answers(), cmd(kDont, kTtype) + cmd(kDont, kNaws));
  // A client that confirms the refusals anyway gets no answer to them.
  EXPECT_EQ(door.input(cmd(kWont, kTtype) + cmd(kWont, kNaws)), "");
  EXPECT_EQ(door.take_answers(), "");
  EXPECT_TRUE(door.ours_on(kEcho));
  EXPECT_TRUE(door.ours_on(kSga));
}

// Two ends that both answer this way (two doors facing each other) settle:
// each refuses the other's echo, each takes the other's SGA, then silence.
TEST(TelnetNegotiation, TwoEndsNeverLoop) {
  TelnetFilter a, b;
  std::string to_b = a.offer(), to_a = b.offer();
  int turns = 0;
  while (!to_a.empty() || !to_b.empty()) {
    ASSERT_LT(++turns, 4);
    a.input(to_a);
    b.input(to_b);
    to_b = a.take_answers();
    to_a = b.take_answers();
  }
  EXPECT_FALSE(a.ours_on(kEcho));
  EXPECT_TRUE(a.ours_on(kSga));
  EXPECT_TRUE(a.theirs_on(kSga));
}

// take() is input() a byte at a time: the same bytes are data, the same
// answers are owed, and a data byte is always the byte given.
TEST(TelnetNegotiation, TakeSaysWhichBytesAreData) {
  const std::string wire = "a\r\nb\r" + std::string(1, '\0') + "c" + cmd(kDo, kNaws) + "\xff\xff" +
                           "\xff\xfa\x1f\x01\x50\xff\xf0" + "\xff\xf1" + "d\r";
  TelnetFilter bulk, bytewise;
  bulk.offer();
  bytewise.offer();
  std::string data;
  for (char ch : wire)
    if (bytewise.take(static_cast<uint8_t>(ch))) data += ch;
  EXPECT_EQ(data, "a\rb\rc\xff" "d\r");
  EXPECT_EQ(bulk.input(wire), data);
  EXPECT_EQ(bytewise.take_answers(), cmd(kWont, kNaws));
  EXPECT_EQ(bulk.take_answers(), cmd(kWont, kNaws));
}

}  // namespace
}  // namespace rb
