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

}  // namespace rb
