/*
 * Pins the byte layout of the player, champion and result records and the arithmetic of their
 * money fields. The layout tests fill a record, encode it and read the bytes at literal offsets
 * through le16 and le64 without calling decode, because an offset error shared by encode and
 * decode would cancel out in a round trip. Round trips then show that decode loses nothing. The
 * offsets are the file format: moving one makes files written earlier unreadable.
 */
#include "records/records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/errors.h"

namespace rb {
namespace {

// Low byte first. Without the casts to unsigned char, a byte such as 0xDC could widen to a
// negative int whose sign bits swamp the high byte. Both off and off + 1 must lie inside b.
int16_t le16(const std::string& b, size_t off) {
  return static_cast<int16_t>(static_cast<unsigned char>(b[off]) |
                              (static_cast<unsigned char>(b[off + 1]) << 8));
}

// Each byte is widened to 64 bits before the shift, since shifting an int by 32 or more is
// undefined. The sign appears only in the last cast.
int64_t le64(const std::string& b, size_t off) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(b[off + i])) << (8 * i);
  return static_cast<int64_t>(v);
}

// Every field gets a value of its own, so a field at a wrong offset (or two
// swapped fields) reads back as another field's value.
PlayerRecord sample_player() {
  PlayerRecord p;
  p.player_name = fixed_text("JOHN SMITH", 30);
  for (int i = 0; i < 32; ++i) {
    p.daily_scores[i] = to_fixed(1000 + i);
    p.hands_allowed[i] = static_cast<int16_t>(200 + i);
    p.hands_played[i] = static_cast<int16_t>(300 + i);
    p.played_flags[i] = static_cast<int16_t>(i % 2 ? -1 : 0);
    p.daily_losses[i] = static_cast<int16_t>(-400 - i);
  }
  // Negative, so the sign has to survive across all eight bytes.
  p.month_score = to_fixed(-123456789);
  p.days_played = 7;
  p.month_wins = 8;
  p.free_hands = 9;
  p.last_played = "03-05-1995";
  p.extra_days_used = 2;
  p.loans = 1500;
  return p;
}

TEST(RecordLayout, PlayerFieldsAtTheirOffsets) {
  const std::string b = sample_player().encode();
  ASSERT_EQ(b.size(), kPlayerRecordSize);
  EXPECT_EQ(b.substr(0, 30), fixed_text("JOHN SMITH", 30));
  EXPECT_EQ(le64(b, 30), 1000 * kFixedScale);
  // Slot 31 is the last of 32: 30 + 248 = 278, and its eight bytes end at 286, where month_score
  // starts. Checking the first and last slot fixes both the start and the stride.
  EXPECT_EQ(le64(b, 30 + 31 * 8), 1031 * kFixedScale);
  EXPECT_EQ(le64(b, 286), -123456789LL * kFixedScale);
  EXPECT_EQ(le16(b, 294), 7);
  EXPECT_EQ(le16(b, 296), 8);
  EXPECT_EQ(le16(b, 298), 200);
  EXPECT_EQ(le16(b, 298 + 62), 231);
  EXPECT_EQ(le16(b, 362), 300);
  EXPECT_EQ(le16(b, 362 + 62), 331);
  EXPECT_EQ(le16(b, 426), 9);
  EXPECT_EQ(b.substr(428, 10), "03-05-1995");
  EXPECT_EQ(le16(b, 438), 0);
  EXPECT_EQ(le16(b, 440), -1);
  EXPECT_EQ(le16(b, 502), 2);
  EXPECT_EQ(le16(b, 504), -400);
  EXPECT_EQ(le16(b, 504 + 62), -431);
  EXPECT_EQ(le16(b, 568), 1500);
  // Byte order itself: 1500 = 0x05DC.
  EXPECT_EQ(static_cast<unsigned char>(b[568]), 0xDC);
  EXPECT_EQ(static_cast<unsigned char>(b[569]), 0x05);
}

TEST(RecordLayout, PlayerRoundTripsByteForByte) {
  const std::string b = sample_player().encode();
  EXPECT_EQ(PlayerRecord::decode(b).encode(), b);
  // Arbitrary bytes, names included, survive unchanged.
  std::string junk(kPlayerRecordSize, '\0');
  // 37 is odd, so the low byte runs through all 256 values in every 256 steps. decode therefore
  // may not trim, pad or normalise anything.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 37 + 11);
  EXPECT_EQ(PlayerRecord::decode(junk).encode(), junk);
}

TEST(RecordLayout, ChampionFieldsAtTheirOffsets) {
  ChampionRecord c;
  // Reserved fields get values too: encode must carry them through, or rewriting a record would
  // wipe them.
  c.reserved_head = {11, 12};
  c.last_champ_name = "LAST ONE";
  c.last_champ_score = to_fixed(777);
  c.last_champ_date = "02-01-1995";
  c.reserved_52 = 13;
  c.best_champ_name = "BEST ONE";
  c.best_champ_score = to_fixed(888);
  c.best_champ_date = "01-17-1994";
  for (int i = 0; i < 32; ++i) {
    c.day_champ_recno[i] = static_cast<int16_t>(i + 50);
    c.day_champ_name[i] = "DAY " + std::to_string(i);
    c.day_champ_score[i] = to_fixed(i * 3);
  }
  c.reserved_1382 = 14;
  c.maint_day = 21;
  c.reserved_tail = {15, 16};

  const std::string b = c.encode();
  ASSERT_EQ(b.size(), kChampionRecordSize);
  EXPECT_EQ(le16(b, 0), 11);
  EXPECT_EQ(le16(b, 2), 12);
  EXPECT_EQ(b.substr(4, 30), fixed_text("LAST ONE", 30));
  EXPECT_EQ(le64(b, 34), 777 * kFixedScale);
  EXPECT_EQ(b.substr(42, 10), "02-01-1995");
  EXPECT_EQ(le16(b, 52), 13);
  EXPECT_EQ(b.substr(54, 30), fixed_text("BEST ONE", 30));
  EXPECT_EQ(le64(b, 84), 888 * kFixedScale);
  EXPECT_EQ(b.substr(92, 10), "01-17-1994");
  EXPECT_EQ(le16(b, 102), 50);
  EXPECT_EQ(le16(b, 102 + 62), 81);
  EXPECT_EQ(b.substr(166, 30), fixed_text("DAY 0", 30));
  // The last name starts at 166 + 930 = 1096 and ends at 1126, where the scores begin; 32 of those
  // take 256 bytes, up to 1382.
  EXPECT_EQ(b.substr(166 + 31 * 30, 30), fixed_text("DAY 31", 30));
  EXPECT_EQ(le64(b, 1126 + 8), 3 * kFixedScale);
  EXPECT_EQ(le64(b, 1126 + 31 * 8), 93 * kFixedScale);
  EXPECT_EQ(le16(b, 1382), 14);
  EXPECT_EQ(le16(b, 1384), 21);
  EXPECT_EQ(le16(b, 1386), 15);
  EXPECT_EQ(le16(b, 1388), 16);
  EXPECT_EQ(ChampionRecord::decode(b).encode(), b);
}

TEST(RecordLayout, ResultFieldsAtTheirOffsets) {
  ResultRecord r;
  r.name = "WINNER";
  r.score = to_fixed(4321);
  r.days_won = "0312";
  r.days_played = 20;
  r.wins = 3;
  r.free_hands = 4;
  const std::string b = r.encode();
  ASSERT_EQ(b.size(), kResultRecordSize);
  EXPECT_EQ(b.substr(0, 30), fixed_text("WINNER", 30));
  EXPECT_EQ(le64(b, 30), 4321 * kFixedScale);
  // Nothing set above lands in these eight bytes between score and days_won; they are written as
  // zero.
  EXPECT_EQ(le64(b, 38), 0);
  EXPECT_EQ(b.substr(46, 62), "0312" + std::string(58, ' '));
  EXPECT_EQ(le16(b, 108), 20);
  EXPECT_EQ(le16(b, 110), 3);
  EXPECT_EQ(le16(b, 112), 4);
  EXPECT_EQ(ResultRecord::decode(b).encode(), b);
}

TEST(RecordLayout, ShortImageIsAReadPastTheEnd) {
  // Caught by hand because the error code matters as well as the type. One missing byte is enough.
  try {
    PlayerRecord::decode(std::string(kPlayerRecordSize - 1, ' '));
    FAIL() << "decoded a short record";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), kReadPastEnd);
  }
  EXPECT_THROW(ChampionRecord::decode(std::string(100, ' ')), RuntimeError);
}

TEST(RecordFixedPoint, ConversionsRoundAndSaturate) {
  struct Case {
    int64_t fixed;
    int64_t dollars;
  };
  // 10000 units are one dollar, and halves go to the even dollar: 15000 is 1.5 and gives 2, 25000
  // is 2.5 and also gives 2. 5001 is just over a half and gives 1.
  for (const Case& c : {Case{0, 0}, Case{10000, 1}, Case{-10000, -1}, Case{14999, 1}, Case{15000, 2},
                        Case{25000, 2}, Case{-15000, -2}, Case{-25000, -2}, Case{5001, 1},
                        Case{-5001, -1}}) {
    EXPECT_EQ(fixed_to_dollars(c.fixed), c.dollars) << c.fixed;
  }
  EXPECT_EQ(to_fixed(1500), 15000000);
  EXPECT_EQ(to_fixed(-300), -3000000);
  // The editor's largest score, and beyond it no wrap.
  EXPECT_EQ(fixed_to_dollars(to_fixed(922337203685477LL)), 922337203685477LL);
  // Multiplying by 10000 overshoots the 64-bit range about a hundredfold here. Only the sign is
  // checked, to show that the result did not wrap round to the other side.
  EXPECT_GT(to_fixed(INT64_MAX / 100), 0);
  EXPECT_LT(to_fixed(INT64_MIN / 100), 0);
}

TEST(RecordFixedPoint, TextFieldsCutOrPad) {
  EXPECT_EQ(fixed_text("AB", 5), "AB   ");
  EXPECT_EQ(fixed_text("ABCDEFG", 5), "ABCDE");
  EXPECT_EQ(fixed_text("", 3), "   ");
}

TEST(RecordLayout, NewChampionRecordHasBlankDayNamesAndAZeroSlot0) {
  ChampionRecord c;
  const std::string b = c.encode();
  // Slot 0 belongs to no day and holds zero bytes; days 1 to 31 start at 166 + 30 = 196 and fill
  // 31 * 30 = 930 bytes with blanks.
  EXPECT_EQ(b.substr(166, 30), std::string(30, '\0'));
  EXPECT_EQ(b.substr(196, 930), std::string(930, ' '));
}

}  // namespace
}  // namespace rb
