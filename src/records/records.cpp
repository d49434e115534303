/*
 * Converts the player, champion and result records to and from their fixed-length byte images, and
 * holds the arithmetic for money fields and champion numbers. Each encode passes its fields to a
 * Writer in file order, and the matching decode takes them from a Reader in the same order. No
 * offsets are kept, so a field's place depends on the widths before it and both sequences must
 * change together. Money is not scaled on the way through: to_fixed and fixed_to_dollars do that
 * separately.
 */
#include "records/records.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/errors.h"

namespace rb {

namespace {

// Little-endian field access over a record image. The writer appends in
// layout order, so a field out of place shows up as a wrong record length.
class Writer {
 public:
  // The size only reserves memory; the record is as long as the fields appended to it.
  explicit Writer(size_t size) { out_.reserve(size); }
  void i16(int16_t v) { uint_le(static_cast<uint16_t>(v), 2); }
  void i64(int64_t v) { uint_le(static_cast<uint64_t>(v), 8); }
  void text(std::string_view s, size_t width) { out_ += fixed_text(s, width); }
  template <size_t N>
  void i16s(const std::array<int16_t, N>& a) {
    for (int16_t v : a) i16(v);
  }
  template <size_t N>
  void i64s(const std::array<int64_t, N>& a) {
    for (int64_t v : a) i64(v);
  }
  std::string take() { return std::move(out_); }

 private:
  // Lowest byte first, whatever the host's byte order: -2 arrives as 0xFFFE and is stored as FE
  // FF.
  void uint_le(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::string out_;
};

class Reader {
 public:
  // The one length check: the reads below rely on it and do not test the position again. A longer
  // image is accepted and its tail ignored. The view is not copied, so the bytes must outlive the
  // reader.
  Reader(std::string_view b, size_t size) : b_(b) {
    // A short image is a read past the end of the file.
    if (b.size() < size) throw RuntimeError(kReadPastEnd, "short record");
  }
  int16_t i16() { return static_cast<int16_t>(uint_le(2)); }
  int64_t i64() { return static_cast<int64_t>(uint_le(8)); }
  // The field is copied with its padding; nothing is trimmed.
  std::string text(size_t width) {
    std::string s(b_.substr(pos_, width));
    pos_ += width;
    return s;
  }
  template <size_t N>
  void i16s(std::array<int16_t, N>& a) {
    for (auto& v : a) v = i16();
  }
  template <size_t N>
  void i64s(std::array<int64_t, N>& a) {
    for (auto& v : a) v = i64();
  }

 private:
  // Each byte passes through unsigned char first, since a negative char would be sign-extended and
  // set all the higher bits.
  uint64_t uint_le(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<uint64_t>(static_cast<unsigned char>(b_[pos_ + i])) << (8 * i);
    pos_ += bytes;
    return v;
  }
  std::string_view b_;
  size_t pos_ = 0;
};

}  // namespace

// Saturates instead of overflowing: beyond 922,337,203,685,477 dollars either way the result stays
// at that limit times 10,000.
int64_t to_fixed(int64_t dollars) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / kFixedScale;
  if (dollars > kMax) return kMax * kFixedScale;
  if (dollars < -kMax) return -kMax * kFixedScale;
  return dollars * kFixedScale;
}

int64_t fixed_to_dollars(int64_t fixed) {
  // Nearest whole dollar, halves to the even neighbour.
  int64_t q = fixed / kFixedScale;
  int64_t r = fixed % kFixedScale;
  // Division truncates toward zero, so a negative remainder is moved up to make q the floor:
  // -25,000 gives q = -3 and r = 5,000, and the tie below then rounds to -2.
  if (r < 0) {
    r += kFixedScale;
    q -= 1;
  }
  if (r * 2 > kFixedScale || (r * 2 == kFixedScale && (q & 1))) q += 1;
  return q;
}

// The width counts bytes, and only the end is cut or padded.
std::string fixed_text(std::string_view s, size_t width) {
  std::string t(s.substr(0, std::min(s.size(), width)));
  t.resize(width, ' ');
  return t;
}

std::string PlayerRecord::encode() const {
  Writer w(kPlayerRecordSize);
  w.text(player_name, 30);
  w.i64s(daily_scores);
  // Starts at byte 286, after 30 bytes of name and 32 scores of 8 bytes.
  w.i64(month_score);
  w.i16(days_played);
  w.i16(month_wins);
  w.i16s(hands_allowed);
  w.i16s(hands_played);
  w.i16(free_hands);
  w.text(last_played, 10);
  w.i16s(played_flags);
  w.i16(extra_days_used);
  w.i16s(daily_losses);
  w.i16(loans);
  return w.take();
}

PlayerRecord PlayerRecord::decode(std::string_view b) {
  Reader r(b, kPlayerRecordSize);
  PlayerRecord p;
  p.player_name = r.text(30);
  r.i64s(p.daily_scores);
  p.month_score = r.i64();
  p.days_played = r.i16();
  p.month_wins = r.i16();
  r.i16s(p.hands_allowed);
  r.i16s(p.hands_played);
  p.free_hands = r.i16();
  p.last_played = r.text(10);
  r.i16s(p.played_flags);
  p.extra_days_used = r.i16();
  r.i16s(p.daily_losses);
  p.loans = r.i16();
  return p;
}

// Slot 0 needs explicit zero bytes because encode would pad an empty string with blanks.
ChampionRecord::ChampionRecord() {
  day_champ_name.fill(std::string(30, ' '));
  // Slot 0 is no day of the month: it stays zero bytes, like its number and score.
  day_champ_name[0] = std::string(30, '\0');
}

std::string ChampionRecord::encode() const {
  Writer w(kChampionRecordSize);
  w.i16s(reserved_head);
  w.text(last_champ_name, 30);
  w.i64(last_champ_score);
  w.text(last_champ_date, 10);
  // The reserved fields are carried through decode and encode unchanged, which keeps their bytes
  // and the places of the fields after them.
  w.i16(reserved_52);
  w.text(best_champ_name, 30);
  w.i64(best_champ_score);
  w.text(best_champ_date, 10);
  w.i16s(day_champ_recno);
  for (const auto& n : day_champ_name) w.text(n, 30);
  w.i64s(day_champ_score);
  w.i16(reserved_1382);
  w.i16(maint_day);
  w.i16s(reserved_tail);
  return w.take();
}

ChampionRecord ChampionRecord::decode(std::string_view b) {
  Reader r(b, kChampionRecordSize);
  ChampionRecord c;
  r.i16s(c.reserved_head);
  c.last_champ_name = r.text(30);
  c.last_champ_score = r.i64();
  c.last_champ_date = r.text(10);
  c.reserved_52 = r.i16();
  c.best_champ_name = r.text(30);
  c.best_champ_score = r.i64();
  c.best_champ_date = r.text(10);
  r.i16s(c.day_champ_recno);
  for (auto& n : c.day_champ_name) n = r.text(30);
  r.i64s(c.day_champ_score);
  c.reserved_1382 = r.i16();
  c.maint_day = r.i16();
  r.i16s(c.reserved_tail);
  return c;
}

std::string ResultRecord::encode() const {
  Writer w(kResultRecordSize);
  w.text(name, 30);
  w.i64(score);
  w.i64(reserved);
  w.text(days_won, 62);
  w.i16(days_played);
  w.i16(wins);
  w.i16(free_hands);
  return w.take();
}

ResultRecord ResultRecord::decode(std::string_view b) {
  Reader r(b, kResultRecordSize);
  ResultRecord x;
  x.name = r.text(30);
  x.score = r.i64();
  x.reserved = r.i64();
  x.days_won = r.text(62);
  x.days_played = r.i16();
  x.wins = r.i16();
  x.free_hands = r.i16();
  return x;
}

// 32,767 is stored as itself, 32,768 as kChampionPastWord; is_day_champion splits at the same
// limit.
int16_t champion_word(RecordNumber n) {
  if (n < 1) return 0;
  return n <= INT16_MAX ? static_cast<int16_t>(n) : kChampionPastWord;
}

bool is_day_champion(const ChampionRecord& c, size_t day, RecordNumber n, const PlayerRecord& p) {
  // Tested before the arrays are indexed; with n at least 1, an empty slot's 0 can never match.
  if (day < 1 || day > 31 || n < 1) return false;
  const int16_t word = c.day_champ_recno[day];
  if (n <= INT16_MAX) return word == n;
  // Past the word's reach the slot names its champion, and the player file
  // has one record per name.
  return word == kChampionPastWord && c.day_champ_name[day] == p.player_name;
}

}  // namespace rb
