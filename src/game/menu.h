#pragma once
// The opening menu, the two quit prompts and the extra-day calendar.
#include <cstdint>

#include "game/game.h"

namespace rb {

void opening_menu(Game& g);
void quit_before_playing(Game& g);
[[noreturn]] void quit_after_playing(Game& g);
// The chosen day (its played flag set in the buffer), or 0 for none.
int16_t month_calendar(Game& g, bool allow_future, int16_t extra_days, int16_t today);

// A day's status on the calendar: 0 not played ("o"), -1 played out ("x"),
// 2 started with hands left ("h"), anything else not available ("u").
int16_t day_status(const PlayerRecord& p, int16_t day, bool allow_future, int16_t today);

// Where a day's number goes: seven columns of four from column 19, Sunday
// first, from row 7. `first_weekday` is the 1st's weekday, 0 = Sunday.
struct CalendarCell {
  int16_t row, col;
  bool operator==(const CalendarCell&) const = default;
};
CalendarCell calendar_cell(int16_t day, int16_t first_weekday);

}  // namespace rb
