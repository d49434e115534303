#pragma once
// The player record as the editor shows it: every editable field as a text
// of its width, and the way the texts go back into the record. A field whose
// text was not changed keeps the record's value exactly, so values wider
// than their field (or not whole dollars) survive an edit of other fields.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.h"

namespace rb {

// Fields of the record form, numbered as on the screen.
namespace record_field {
constexpr int kName = 1, kMonthScore = 2, kPlayed = 3, kDayScore = 4, kHandsPlayed = 5,
              kHandsAllowed = 6, kDaysPlayed = 7, kMonthWins = 8, kFreeHands = 9,
              kExtraDays = 10, kLastPlayed = 11;
constexpr int kCount = 11;
}  // namespace record_field

struct RecordFieldDef {
  int row;
  int width;
  int options;  // line-editor filters
  bool per_day;
};

const RecordFieldDef& record_field_def(int field);

// The largest monthly score the fixed-point field can hold in whole dollars.
constexpr int64_t kMaxMonthScore = 922'337'203'685'477;

struct RecordForm {
  // Fields that are not per day, by field number (index 0 unused).
  std::array<std::string, record_field::kCount + 1> text;
  // Per-day fields 3 to 6 for day slots 1..31 (slot 0 unused).
  std::array<std::array<std::string, 4>, 32> day;

  std::string& at(int field, int day_slot);
  const std::string& at(int field, int day_slot) const;
};

// The form of a record for the days 1..days; texts are blank-padded or cut
// to their field's width.
RecordForm build_record_form(const PlayerRecord& rec, int days);
// Writes the changed texts of `edited` (compared with `initial`) back into
// the record.
void apply_record_form(PlayerRecord& rec, const RecordForm& initial, const RecordForm& edited,
                       int days);

// A fixed-point amount as decimal text: "-12.5", "300".
std::string fixed_decimal_text(int64_t fixed);
// The numeric value of a text exactly as a fixed-point amount (leading blanks,
// sign, digits, point, decimals rounded to four places); nothing when it does
// not fit the field.
std::optional<int64_t> parse_fixed(std::string_view text);
// A monthly score text the editor accepts: within +-kMaxMonthScore dollars.
bool month_score_acceptable(std::string_view text);

}  // namespace rb
