#pragma once
// The texts of the standings: the champion lines' centring, a player's row
// and the two score-card bulletins, built in memory.
#include <cstddef>
#include <string>
#include <string_view>

#include "records/records.h"

namespace rb {

// Where a champion line starts: 40 - (name + score + base) / 2, rounded to
// the nearest whole number with halves to even. base is 27 for the all-time
// line, 30 for last month's. May come out below 1 for very long texts.
int champion_column(size_t name_length, size_t score_length, int base);

// A bulletin row: rank, name, score, loans, net score, days played; 70
// characters without its colour sequences. A number wider than its column is
// kept whole and the name gives way, so a blank always separates columns.
std::string standings_row(int rank, const PlayerRecord& p, bool ansi);

// A whole bulletin (lines ended by CR LF) from the champions and the player
// file image: the ANSI one with colour sequences, or the plain one.
std::string bulletin_text(const ChampionRecord& c, std::string_view player_image, bool ansi);

}  // namespace rb
