#pragma once
// RATLBONE.CHP, the daily maintenance, the month rollover and the champions.
#include <cstdint>

#include "door/session.h"
#include "records/records.h"

namespace rb {

// The day's maintenance for day `today` of the month: the first run, the
// day's turn, the month rollover. Returns the champions the day begins with.
ChampionRecord month_maintenance(Session& s, int16_t today);
// Weighs a player's score for day `day` and month score against the
// champions; `champs` receives the champion file's record as written
// (untouched when there is no champion file yet).
void update_champions(Session& s, ChampionRecord& champs, const PlayerRecord& p, int16_t recno,
                      int16_t day);

}  // namespace rb
