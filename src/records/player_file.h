#pragma once
// RATLBONE.DAT: one 570-byte record per player for the current month.
#include <cstdint>
#include <string_view>

#include "door/session.h"
#include "records/records.h"

namespace rb {

// The caller's record as the day finds it.
struct LoadedPlayer {
  PlayerRecord record;
  RecordNumber recno = 0;  // from 1
  bool created = false;    // a new player this month
  int16_t hands_left = 0;  // 0 when the day's hands are used up, else -1
  bool month_closed = false;  // the month closed first: nothing was read or written
};

// Finds or creates the caller's record, opened for the day `day` (one locked
// step on a multi-node system). A new or newly opened record is written at
// once. `month_began` is the month the session's maintenance found (see
// in_month): once another node has closed it, the player file is the next
// month's and nothing is done.
// `date` (mm-dd-yyyy) is the day the session plays on when it is not the
// clock's (a node behind a month another node has opened).
LoadedPlayer find_or_create_player(Session& s, int16_t day, std::string_view month_began = {},
                                   std::string_view date = {});
// Writes a whole record; record numbers below 1 are no record. False when
// the month that began on `month_began` has been closed since the record was
// read: the record number belongs to the closed month's file, and nothing is
// written into the next month's.
bool write_player(Session& s, RecordNumber recno, const PlayerRecord& p, std::string_view month_began = {});
// The day slot of a record for a day of the month; run-time error 9 outside 1-31.
size_t day_slot(int16_t day);

}  // namespace rb
