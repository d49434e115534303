/*
 * Turns a player record into editable texts and writes the edited texts back. build_record_form
 * fills one text for each field, repeating the per-day fields for each day of the month in play.
 * After editing, apply_record_form compares that first form with the edited copy and touches only
 * the fields that differ, so the untouched first form has to be kept until then. Amounts pass
 * through fixed_decimal_text on the way out and parse_fixed on the way in, both in exact integer
 * arithmetic.
 */
#include "sysop/record_form.h"

#include <limits>

#include "door/numbers.h"
#include "platform/line_editor.h"

namespace rb {

namespace {

using namespace record_field;

constexpr int kDigits = edit_option::kDigitsOnly;

// Ordered by field number, because record_field_def indexes it with the number less one. The
// columns are row, width, editor options and per_day.
constexpr RecordFieldDef kDefs[kCount] = {
    {5, 30, edit_option::kUpperCase, false},  // name
    {6, 15, kDigits, false},                  // monthly score
    {7, 5, 0, true},                          // played flag (toggled, not typed)
    {8, 10, kDigits, true},                   // day's score
    {9, 2, kDigits, true},                    // hands played
    {10, 2, kDigits, true},                   // hands allowed
    {11, 2, kDigits, false},                  // days played
    {12, 3, kDigits, false},                  // wins
    {13, 3, kDigits, false},                  // free hands
    {14, 2, kDigits, false},                  // extra days used
    {15, 10, 0, false},                       // date last played
};

std::string shown(std::string_view text, int field) {
  return pad_right(text, static_cast<size_t>(record_field_def(field).width));
}

// Keeps leading blanks, unlike trim; a text of blanks only becomes empty.
std::string trim_right(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

// Padding, or a text merely shifted within its field, does not count as a change.
bool changed(const std::string& before, const std::string& after) { return trim(before) != trim(after); }

}  // namespace

// The caller must pass 1 to kCount; the number is not checked.
const RecordFieldDef& record_field_def(int field) { return kDefs[field - 1]; }

// Per-day fields 3 to 6 map to index 0 to 3 of their day. For the other fields day_slot is
// ignored, so callers may pass 0.
std::string& RecordForm::at(int field, int day_slot) {
  if (record_field_def(field).per_day) return day[static_cast<size_t>(day_slot)][static_cast<size_t>(field - kPlayed)];
  return text[static_cast<size_t>(field)];
}

// The cast is harmless because the other overload only picks an element and writes nothing.
const std::string& RecordForm::at(int field, int day_slot) const {
  return const_cast<RecordForm&>(*this).at(field, day_slot);
}

std::string fixed_decimal_text(int64_t fixed) {
  const bool neg = fixed < 0;
  // Negated as unsigned, since the most negative int64_t has no positive counterpart.
  const uint64_t mag = neg ? 0 - static_cast<uint64_t>(fixed) : static_cast<uint64_t>(fixed);
  std::string out = (neg ? "-" : "") + std::to_string(mag / kFixedScale);
  if (uint64_t frac = mag % kFixedScale) {
    // Adding the scale keeps leading zeros: a remainder of 50 becomes 10050, then "0050", and ends
    // as ".005" once trailing zeros go.
    std::string f = std::to_string(frac + kFixedScale).substr(1);  // four digits
    f.erase(f.find_last_not_of('0') + 1);
    out += "." + f;
  }
  return out;
}

// Parsing stops at the first character that does not fit, so "12x" gives 12 and a blank text gives
// 0.
std::optional<int64_t> parse_fixed(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';

  // One past the largest int64_t, which is also the magnitude of the smallest. Both signs share it
  // until the final check.
  constexpr __int128 kLimit = static_cast<__int128>(std::numeric_limits<int64_t>::max()) + 1;
  auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  __int128 whole = 0;
  for (; digit(i); ++i) {
    whole = whole * 10 + (text[i] - '0');
    // Checked at each digit so that a long run of digits cannot overflow the 128-bit value either.
    if (whole * kFixedScale > kLimit) return std::nullopt;
  }
  __int128 value = whole * kFixedScale;
  if (i < text.size() && text[i] == '.') {
    ++i;
    int places = 0;
    __int128 frac = 0;
    for (; digit(i) && places < 4; ++i, ++places) frac = frac * 10 + (text[i] - '0');
    // Scales short decimals up to four places: "12.5" gives 5, then 5000, and so 125000 in all.
    for (int p = places; p < 4; ++p) frac *= 10;
    value += frac;
    if (digit(i)) {
      // Beyond four places: round to nearest, halves to even.
      const int next = text[i++] - '0';
      bool rest = false;
      for (; digit(i); ++i) rest |= text[i] != '0';
      // An exact half goes up only from an odd last digit: 0.00005 becomes 0, 0.00015 becomes
      // 0.0002. The sign is applied later, so negative amounts round the same way.
      if (next > 5 || (next == 5 && (rest || (value & 1)))) ++value;
    }
  }
  if (neg) value = -value;
  if (value >= kLimit || value < -kLimit) return std::nullopt;
  return static_cast<int64_t>(value);
}

bool month_score_acceptable(std::string_view text) {
  const std::optional<int64_t> v = parse_fixed(text);
  constexpr int64_t kMax = kMaxMonthScore * kFixedScale;
  return v && *v <= kMax && *v >= -kMax;
}

RecordForm build_record_form(const PlayerRecord& rec, int days) {
  RecordForm f;
  f.text[kName] = shown(trim(rec.player_name), kName);
  f.text[kMonthScore] = shown(fixed_decimal_text(rec.month_score), kMonthScore);
  // Slot 31 is the last one in the form, whatever `days` says.
  for (int d = 1; d <= days && d < 32; ++d) {
    f.at(kPlayed, d) = shown(rec.played_flags[d] != 0 ? "TRUE" : "FALSE", kPlayed);
    f.at(kDayScore, d) = shown(fixed_decimal_text(rec.daily_scores[d]), kDayScore);
    f.at(kHandsPlayed, d) = shown(std::to_string(rec.hands_played[d]), kHandsPlayed);
    f.at(kHandsAllowed, d) = shown(std::to_string(rec.hands_allowed[d]), kHandsAllowed);
  }
  f.text[kDaysPlayed] = shown(std::to_string(rec.days_played), kDaysPlayed);
  f.text[kMonthWins] = shown(std::to_string(rec.month_wins), kMonthWins);
  f.text[kFreeHands] = shown(std::to_string(rec.free_hands), kFreeHands);
  f.text[kExtraDays] = shown(std::to_string(rec.extra_days_used), kExtraDays);
  f.text[kLastPlayed] = shown(trim_right(rec.last_played), kLastPlayed);
  return f;
}

void apply_record_form(PlayerRecord& rec, const RecordForm& initial, const RecordForm& edited,
                       int days) {
  // Gives the edited text if it differs from the first form, else null, which leaves the record
  // alone.
  auto edit = [&](int field, int d) -> const std::string* {
    const std::string& after = edited.at(field, d);
    return changed(initial.at(field, d), after) ? &after : nullptr;
  };
  auto int16_field = [&](int field, int d, int16_t& target) {
    if (const std::string* t = edit(field, d)) target = int16_value(*t);
  };
  auto fixed_field = [&](int field, int d, int64_t& target) {
    // A changed text whose amount does not fit leaves the old value standing.
    if (const std::string* t = edit(field, d))
      if (std::optional<int64_t> v = parse_fixed(*t)) target = *v;
  };

  if (const std::string* t = edit(kName, 0)) rec.player_name = fixed_text(trim(*t), 30);
  fixed_field(kMonthScore, 0, rec.month_score);
  for (int d = 1; d <= days && d < 32; ++d) {
    // TRUE in either case stores -1; a change to other text stores 0.
    if (const std::string* t = edit(kPlayed, d)) rec.played_flags[d] = upper(trim(*t)) == "TRUE" ? -1 : 0;
    fixed_field(kDayScore, d, rec.daily_scores[d]);
    int16_field(kHandsPlayed, d, rec.hands_played[d]);
    int16_field(kHandsAllowed, d, rec.hands_allowed[d]);
  }
  int16_field(kDaysPlayed, 0, rec.days_played);
  int16_field(kMonthWins, 0, rec.month_wins);
  int16_field(kFreeHands, 0, rec.free_hands);
  int16_field(kExtraDays, 0, rec.extra_days_used);
  // Passed on untrimmed, so leading blanks in the date are kept, as they were when it was shown.
  if (const std::string* t = edit(kLastPlayed, 0)) rec.last_played = fixed_text(*t, 10);
}

}  // namespace rb
