#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace rb {
namespace {

std::vector<std::string> keys_of(KeyDecoder& d) {
  std::vector<std::string> out;
  for (std::string k = d.next(); !k.empty(); k = d.next()) out.push_back(k);
  return out;
}

// Fed whole, then byte by byte: a read may end anywhere in a sequence.
std::vector<std::string> decode_both_ways(const std::string& in, bool& same) {
  KeyDecoder whole;
  whole.feed(in);
  auto a = keys_of(whole);
  KeyDecoder split;
  std::vector<std::string> b;
  for (char c : in) {
    split.feed(std::string(1, c));
    for (auto& k : keys_of(split)) b.push_back(k);
  }
  same = a == b && whole.pending() == split.pending();
  return a;
}

std::string x(char scan_code) { return extended_key(scan_code); }

TEST(KeyDecoder, TerminalSequencesBecomeDoorKeys) {
  struct Case {
    std::string bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {"a8 \r", {"a", "8", " ", "\r"}},
      {"\x7f\b", {"\b", "\b"}},  // the backspace key, either way
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {x(scan::kF1), x(scan::kF2), x(scan::kF3), x(scan::kF4)}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {x(scan::kF1), x(scan::kF2), x(scan::kF3), x(scan::kF4)}},
      {"\x1b[[A\x1b[[E", {x(scan::kF1), x(scan::kF5)}},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {x(scan::kF5), x(scan::kF6), x(scan::kF7), x(scan::kF8), x(scan::kF9), x(scan::kF10)}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {x(scan::kUp), x(scan::kDown), x(scan::kRight), x(scan::kLeft)}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {x(scan::kUp), x(scan::kDown), x(scan::kRight), x(scan::kLeft)}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1bOF",
       {x(scan::kHome), x(scan::kEnd), x(scan::kHome), x(scan::kEnd), x(scan::kHome), x(scan::kEnd)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {x(scan::kIns), x(scan::kDel), x(scan::kPgUp), x(scan::kPgDn)}},
      {"\x1bk\x1bK", {x(scan::kAltK), x(scan::kAltK)}},
      {"\x1b[1;3D\x1b[1;3C", {x(scan::kAltLeft), x(scan::kAltRight)}},
      {"\x1b[1;5D\x1b[1;2A", {x(scan::kLeft), x(scan::kUp)}},  // Shift or Ctrl: the plain key
      // Alt as an ESC before the key (PuTTY, rxvt, "meta sends escape").
      {"\x1b\x1b[D\x1b\x1b[C\x1b\x1bOD", {x(scan::kAltLeft), x(scan::kAltRight), x(scan::kAltLeft)}},
      {"\x1b[1;9D\x1b[1;4C", {x(scan::kAltLeft), x(scan::kAltRight)}},  // Meta, Alt+Shift
      {"\x1b\x1b[A\x1b[1;3B\x1b[5;3~\x1b\x1b[3~", {x('\x98'), x('\xA0'), x('\x99'), x('\xA3')}},
      {"\x1b[a\x1bOd\x1b[7$\x1b[2^", {x(scan::kUp), x(scan::kLeft), x(scan::kHome), x(scan::kIns)}},  // rxvt
      {"\x1b[23~\x1b[24;2~\x1b[24;3~", {x(scan::kF11), x('\x88'), x('\x8C')}},
      {"\x1b[25~\x1b[34~q", {"q"}},  // VT220 F13..F20: no PC key
      {"\x1b\x1b" "k", {"\x1b", x(scan::kAltK)}},  // ESC, then Alt-K
      {"\x1b\r", {"\x1b", "\r"}},  // ESC, then Enter
      {"\x1bOx\x1bOr\x1bOt\x1bOv\x1bOM", {"8", "2", "4", "6", "\r"}},  // application keypad
      {"\xe2\x95\x94\xc3\xa9", {"\xC9", "\x82"}},  // UTF-8 typed: its CP437 byte
      // Unknown or broken sequences vanish without taking the keys after them.
      {"\x1b[99~z", {"z"}},
      {"\x1b[1;3Xq", {"q"}},
      {"\x1b[12\r", {"\r"}},
      {"\x1b!y", {"y"}},
      {std::string("a\0b", 3), {"a", "b"}},
      {"\xe2\x82\xac!", {"!"}},  // a character code page 437 lacks
  };
  for (const auto& c : cases) {
    bool same = false;
    EXPECT_EQ(decode_both_ways(c.bytes, same), c.keys) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(same) << "split reads differ: " << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.next(), "");
  d.timeout();
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.next(), "\x1b");
  EXPECT_TRUE(d.empty());

  // A sequence cut off by the timeout is dropped, and what follows decodes.
  d.feed("\x1b[1;");
  EXPECT_TRUE(d.pending());
  d.timeout();
  EXPECT_EQ(d.next(), "");
  d.feed("\x1b[A");
  EXPECT_EQ(d.next(), x(scan::kUp));
  d.timeout();  // nothing pending: nothing happens
  EXPECT_TRUE(d.empty());
}

TEST(KeyDecoder, TwoLoneEscapesAreTwoKeys) {
  KeyDecoder d;
  d.feed("\x1b\x1b");
  EXPECT_EQ(d.next(), "");  // an Alt key's sequence may still follow
  d.timeout();
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"\x1b", "\x1b"}));
}

TEST(KeyDecoder, CodePageBytesPassThroughForACaller) {
  // A caller's link hands over code page 437 bytes: a box-drawing byte is
  // not the lead of a UTF-8 character to wait for.
  KeyDecoder d(false);
  d.feed("\xC9\x82\x7f");
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"\xC9", "\x82", "\b"}));
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, EndlessSequenceDoesNotGrowWithoutBound) {
  KeyDecoder d;
  d.feed("\x1b[");
  for (int i = 0; i < 10000; ++i) d.feed("1;");
  d.feed("A");
  d.feed("k");
  EXPECT_EQ(keys_of(d), std::vector<std::string>{"k"});
  EXPECT_FALSE(d.pending());
}

}  // namespace
}  // namespace rb
