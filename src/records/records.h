#pragma once
// The fixed-length records of the player, champion and results files, byte
// for byte, little-endian. Money is stored as a 64-bit fixed-point number with
// four decimals: the stored integer is the value times 10,000.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rb {

constexpr int64_t kFixedScale = 10000;
constexpr size_t kPlayerRecordSize = 570;
constexpr size_t kChampionRecordSize = 1390;
constexpr size_t kResultRecordSize = 114;

// Whole dollars to and from the fixed-point field (rounded to nearest).
int64_t to_fixed(int64_t dollars);
int64_t fixed_to_dollars(int64_t fixed);

struct PlayerRecord {
  std::string player_name = std::string(30, ' ');  // 30 bytes, blank-padded
  std::array<int64_t, 32> daily_scores{};          // fixed-point
  int64_t month_score = 0;                         // fixed-point
  int16_t days_played = 0;
  int16_t month_wins = 0;
  std::array<int16_t, 32> hands_allowed{};
  std::array<int16_t, 32> hands_played{};
  int16_t free_hands = 0;
  std::string last_played = std::string(10, ' ');  // mm-dd-yyyy
  std::array<int16_t, 32> played_flags{};
  int16_t extra_days_used = 0;
  std::array<int16_t, 32> daily_losses{};
  int16_t loans = 0;

  std::string encode() const;                       // 570 bytes
  static PlayerRecord decode(std::string_view b);   // b.size() >= 570
};

struct ChampionRecord {
  std::array<int16_t, 2> reserved_head{};
  std::string last_champ_name = std::string(30, ' ');
  int64_t last_champ_score = 0;
  std::string last_champ_date = std::string(10, ' ');
  int16_t reserved_52 = 0;
  std::string best_champ_name = std::string(30, ' ');
  int64_t best_champ_score = 0;
  std::string best_champ_date = std::string(10, ' ');
  std::array<int16_t, 32> day_champ_recno{};
  std::array<std::string, 32> day_champ_name{};  // 30 bytes each
  std::array<int64_t, 32> day_champ_score{};
  int16_t reserved_1382 = 0;
  int16_t maint_day = 0;
  std::array<int16_t, 2> reserved_tail{};

  ChampionRecord();
  std::string encode() const;                        // 1390 bytes
  static ChampionRecord decode(std::string_view b);  // b.size() >= 1390
};

struct ResultRecord {
  std::string name = std::string(30, ' ');
  int64_t score = 0;
  int64_t reserved = 0;
  std::string days_won = std::string(62, ' ');
  int16_t days_played = 0;
  int16_t wins = 0;
  int16_t free_hands = 0;

  std::string encode() const;  // 114 bytes
  static ResultRecord decode(std::string_view b);
};

// A record's number in RATLBONE.DAT, from 1. No file stores it whole, so it
// is as wide as a month of players needs: past 32,767 the 16-bit number
// would wrap or cap the month.
using RecordNumber = int32_t;

// The champion file keeps a day champion's record number in a 16-bit word.
// A champion past 32,767 is kept there as kChampionPastWord and known by the
// name the slot also holds; 0 is still "no single champion".
constexpr int16_t kChampionPastWord = -1;
int16_t champion_word(RecordNumber n);
// Whether record `n`, holding `p`, is day `day`'s champion in `c`.
bool is_day_champion(const ChampionRecord& c, size_t day, RecordNumber n, const PlayerRecord& p);

// Text field helpers: cut or blank-pad to the width.
std::string fixed_text(std::string_view s, size_t width);

}  // namespace rb
