#pragma once
// RATLBONE.CHP, the daily maintenance, the month rollover and the champions.
#include <cstdint>
#include <functional>
#include <string_view>

#include "door/session.h"
#include "records/records.h"

namespace rb {

// The day's maintenance for day `today` of the month: the first run, the
// day's turn, the month rollover. Returns the champions the day begins with.
ChampionRecord month_maintenance(Session& s, int16_t today);
// A node's clock may run a few minutes behind another's. A node dated `date`
// lives in a month already closed when the champion file records the
// rollover of the month after its own (`month_began`, a last_champ_date).
bool month_closed_under(std::string_view date, std::string_view month_began);
// Runs `write` while holding the champion file, so no rollover can begin
// meanwhile, if the month that began on `month_began` is still the current
// one; false, with nothing run, once that month has been closed. An empty
// `month_began` (no maintenance ran) or no champion file runs it unchecked.
bool in_month(Session& s, std::string_view month_began, const std::function<void()>& write);

// A session of the month that began on `month_began` ends after another node
// has closed that month: the player's record `recno` goes into the closed
// month's players (RATLBONE.LMP, kept from the rollover to the next), and
// the month's results and last month's champion are made again with it, as
// if the session had ended before the rollover. False, with nothing
// written, when that month's players are no longer kept.
bool count_in_closed_month(Session& s, const PlayerRecord& p, RecordNumber recno, std::string_view month_began);

// Weighs a player's score for day `day` and month score against the
// champions; `champs` receives the champion file's record as written
// (untouched when there is no champion file yet). Nothing is weighed once
// the month that began on `month_began` has been closed: the record number
// and the day belong to the closed month.
void update_champions(Session& s, ChampionRecord& champs, const PlayerRecord& p, RecordNumber recno,
                      int16_t day, std::string_view month_began = {});

}  // namespace rb
