#pragma once
// RATLBONE.DAT: one 570-byte record per player for the current month.
#include <cstdint>

#include "door/session.h"
#include "records/records.h"

namespace rb {

// The caller's record as the day finds it.
struct LoadedPlayer {
  PlayerRecord record;
  int16_t recno = 0;       // from 1
  bool created = false;    // a new player this month
  int16_t hands_left = 0;  // 0 when the day's hands are used up, else -1
};

// Finds or creates the caller's record, opened for the day `day` (one locked
// step on a multi-node system). A new or newly opened record is written at
// once.
LoadedPlayer find_or_create_player(Session& s, int16_t day);
// Writes a whole record; record numbers below 1 are no record.
void write_player(Session& s, int16_t recno, const PlayerRecord& p);
// The day slot of a record for a day of the month; run-time error 9 outside 1-31.
size_t day_slot(int16_t day);

}  // namespace rb
