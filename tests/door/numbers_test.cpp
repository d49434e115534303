/*
 * Checks the conversions between text and numbers, and the small text helpers beside them, mostly
 * through tables of input and expected result. Text is first read as a double and then rounded
 * into an integer type, so the int16_value checks cover both steps at once. The tests share no
 * state and can run in any order.
 */
#include "door/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace rb {
namespace {

// Reading stops at the first character that cannot continue the number: "1,000" gives 1, and "7E+"
// gives 7 because an exponent without digits is dropped. D marks an exponent as E does, so "2D2"
// is 200.
TEST(Numbers, NumericValueReadsTheLongestNumberPrefix) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},          {"   ", 0},        {"abc", 0},          {"  42", 42},
      {"\t7", 7},       {"-12", -12},      {"+5", 5},           {"3.25", 3.25},
      {".5", 0.5},      {"-.5", -0.5},     {"5.", 5},           {".", 0},
      {"-", 0},         {"12abc", 12},     {"12 34", 12},       {"1,000", 1},
      {"1E3", 1000},    {"1e3", 1000},     {"2D2", 200},        {"1.5E-1", 0.15},
      {"1E+2x", 100},   {"7E", 7},         {"7E+", 7},          {"7Ex", 7},
      {"&HFF", 255},    {"&h1a", 26},      {"&H", 0},           {"&HG", 0},
      {"  &H10 ", 16},  {"- 5", 0},        {"1-2", 1},          {"0012", 12},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(numeric_value(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, NumericValueSurvivesHugeInputs) {
  std::string digits(100000, '9');
  double v = numeric_value(digits);
  EXPECT_TRUE(std::isfinite(v));
  // The digits exceed a double's range, so the result must be finite yet still huge; a fallback to
  // 0 would fail here.
  EXPECT_GT(v, 1e300);
  EXPECT_EQ(int16_value(digits), 32767);
  EXPECT_EQ(int16_value("-" + digits), -32768);
  EXPECT_TRUE(std::isfinite(numeric_value("1E99999")));
  EXPECT_EQ(numeric_value("1E-99999"), 0.0);
  EXPECT_TRUE(std::isfinite(numeric_value("&H" + std::string(1000, 'F'))));
  EXPECT_EQ(int16_value("0." + std::string(5000, '0') + "1"), 0);
}

// Ties go to the even neighbour, so 1.5 and 2.5 both give 2. Values out of range stop at the
// type's limit, and NaN becomes 0.
TEST(Numbers, ConversionsRoundHalvesToEvenAndSaturate) {
  struct Case {
    double v;
    int16_t i16;
    int32_t i32;
  } cases[] = {
      {0.5, 0, 0},           {1.5, 2, 2},          {2.5, 2, 2},         {-0.5, 0, 0},
      {-1.5, -2, -2},        {-2.5, -2, -2},       {2.4999, 2, 2},      {2.5001, 3, 3},
      {32767.4, 32767, 32767}, {32767.5, 32767, 32768}, {40000, 32767, 40000},
      {-32768.5, -32768, -32768}, {-1e12, -32768, std::numeric_limits<int32_t>::min()},
      {1e12, 32767, std::numeric_limits<int32_t>::max()},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {std::numeric_limits<double>::infinity(), 32767, std::numeric_limits<int32_t>::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_int16(c.v), c.i16) << c.v;
    EXPECT_EQ(to_int32(c.v), c.i32) << c.v;
  }
  // 9.3e18 lies just past the int64_t limit of about 9.22e18, where a plain cast would be
  // undefined behaviour.
  EXPECT_EQ(to_int64(9.3e18), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(to_int64(-9.3e18), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(to_int64(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(to_int64(12345678901.5), 12345678902);
  EXPECT_EQ(to_int64(std::nan("")), 0);
  EXPECT_EQ(int16_value(" 2.5"), 2);
  EXPECT_EQ(int16_value("3.5"), 4);
}

TEST(Numbers, AddCommasGroupsThousands) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"0", "0"},          {"999", "999"},       {" 999", "999"},      {"1000", "1,000"},
      {"1234", "1,234"},   {"123456", "123,456"}, {"-123", "-123"},    {"-400", "-400"},
      {"-1234567", "-1,234,567"}, {"   -1000", "-1,000"}, {"", ""},
  };
  // The string_view picks the text overload; the int64_t values below pick the integer one.
  for (const auto& c : cases) EXPECT_EQ(add_commas(std::string_view(c.in)), c.out) << c.in;
  EXPECT_EQ(add_commas(int64_t{0}), "0");
  EXPECT_EQ(add_commas(int64_t{-1234567}), "-1,234,567");
  // This value's magnitude does not fit in int64_t, so simply negating it would overflow.
  EXPECT_EQ(add_commas(std::numeric_limits<int64_t>::min()), "-9,223,372,036,854,775,808");
}

// The second argument adds to the aligning blanks, and a sum below zero gives none: rank 5 has
// two, so 1 makes three and -5 leaves "5." bare. Rank 0 is not aligned.
TEST(Numbers, RankLabelRightAlignsRanksBelowAHundred) {
  EXPECT_EQ(rank_label(7, 0, 2), "  7.  ");
  EXPECT_EQ(rank_label(42, 0, 2), " 42.  ");
  EXPECT_EQ(rank_label(100, 0, 2), "100.  ");
  EXPECT_EQ(rank_label(0, 0, 2), "0.  ");
  EXPECT_EQ(rank_label(5, -5, 0), "5.");
  EXPECT_EQ(rank_label(5, 1, -1), "   5.");
}

TEST(Numbers, TextHelpers) {
  EXPECT_EQ(trim("  a b  "), "a b");
  EXPECT_EQ(trim("\ta\t"), "\ta\t");  // blanks only
  EXPECT_EQ(trim("    "), "");
  EXPECT_EQ(upper("abc xyz-\x84"), "ABC XYZ-\x84");
  EXPECT_EQ(pad_right("abc", 5), "abc  ");
  // pad_right cuts text to the width, while pad_left leaves longer text whole.
  EXPECT_EQ(pad_right("abcdef", 3), "abc");
  EXPECT_EQ(pad_right("", 0), "");
  EXPECT_EQ(pad_left("42", 5), "   42");
  EXPECT_EQ(pad_left("123456", 3), "123456");
}

}  // namespace
}  // namespace rb
