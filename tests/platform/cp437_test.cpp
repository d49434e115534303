/*
 * Checks the conversions between code page 437 bytes and UTF-8 in both directions. One form turns
 * every byte into its glyph, for showing text; the stream form passes control bytes through so
 * that a terminal still obeys them. Converting back puts '?' where a character has no byte,
 * whereas the key converter at the end drops such characters and also holds a character cut
 * between reads until its rest arrives.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace rb {
namespace {

TEST(Cp437, GlyphsOfTheWholeTable) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {0x00, " "},  {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x0A, "◙"},
      {0x0D, "♪"},  {0x10, "►"}, {0x1A, "→"}, {0x1B, "←"}, {0x1F, "▼"}, {' ', " "},
      {'A', "A"},   {'~', "~"},  {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"}, {0xA8, "¿"},
      {0xB0, "░"},  {0xB3, "│"}, {0xC4, "─"}, {0xC9, "╔"}, {0xCD, "═"}, {0xDB, "█"},
      {0xDF, "▀"},  {0xE1, "ß"}, {0xE3, "π"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"},
      {0xFF, "\u00A0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_utf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << int(c.byte);
  }
}

TEST(Cp437, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // Zero is left out here because it is drawn as a space and would come back as 0x20.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(all)), all);
  // The stream form keeps control bytes, so it round-trips from 0 too.
  all.insert(all.begin(), '\0');
  EXPECT_EQ(utf8_to_cp437(cp437_stream_to_utf8(all)), all);
}

TEST(Cp437, StreamKeepsControlBytesForTheTerminal) {
  EXPECT_EQ(cp437_stream_to_utf8("\x1b[1;33m\xC9\xCD\xBB\r\n\b \b\x07\x7F"),
            "\x1b[1;33m╔═╗\r\n\b \b\x07\x7F");
  // The same control bytes in the glyph form: 0x1B, 0x0D and 0x0A become pictures and lose their
  // effect.
  EXPECT_EQ(cp437_to_utf8("\x1b\r\n"), "←♪◙");
}

TEST(Cp437, FromUtf8) {
  // A malformed sequence costs one '?' however many bytes it has: the four bytes from 0xF5 give a
  // single mark, and reading goes on at the next good character.
  struct Case {
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"plain", "plain"},
      {"╔═╗ ☺ ⌂", "\xC9\xCD\xBB \x01 \x7F"},
      {"Ümlaut ñ", "\x9Amlaut \xA4"},
      {"€ 😀 ✓", "? ? ?"},                        // not in the table
      {"a\xC3", "a?"},                             // cut short
      {"\xC0\xAF/", "?/"},                         // overlong
      {"\xE0\x80\xAF!", "?!"},                     // overlong, three bytes
      {"\xED\xA0\x80x", "?x"},                     // a surrogate
      {"\x80\x80z", "?z"},                         // stray continuation bytes
      {"\xF5\x80\x80\x80", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437) << c.utf8;
}

}  // namespace
}  // namespace rb

namespace rb {
namespace {

TEST(Cp437, TypedUtf8ArrivesAsKeys) {
  // Each entry of `reads` is one call to feed, so {"\xc3", "\xa9"} is one é arriving in two
  // pieces. Bytes that turn out not to be UTF-8 pass unchanged, since they may come from a
  // terminal that sends code page 437 itself.
  struct Case {
    std::vector<std::string> reads;
    std::string keys;
    const char* what;
  } cases[] = {
      {{"abc\r\x1b[A"}, "abc\r\x1b[A", "ASCII and sequences pass"},
      {{"\xc3\xa9\xe2\x95\x94\xc2\xa2"}, "\x82\xc9\x9b", "glyphs to their bytes"},
      {{"\xc3", "\xa9", "\xe2\x95", "\x94"}, "\x82\xc9", "characters cut between reads"},
      {{"\xf0\x9f\x8e\xb2x"}, "x", "no glyph: dropped, not '?'"},
      {{"\xe2\x99\xaa\xe2\x97\x98y"}, "y", "the glyphs of CR and BS are no keys"},
      {{"\x82\xb0z"}, "\x82\xb0z", "a CP437 terminal's bytes stay"},
      {{"\xc3z"}, "\xc3z", "a lead byte without its rest"},
      {{"\xed\xa0\x80q"}, "\xed\xa0\x80q", "a surrogate is no character"},
  };
  for (const auto& c : cases) {
    // A new converter for each case, as bytes held back from one would run into the next.
    Utf8Keys k;
    std::string got;
    for (const auto& r : c.reads) got += k.feed(r);
    EXPECT_EQ(got, c.keys) << c.what;
  }
}

}  // namespace
}  // namespace rb
