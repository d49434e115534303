#pragma once
// Door input and time keeping: every key of a session comes through
// door_get_input, which also watches the carrier, counts down the caller's
// time, ends idle sessions and obeys the sysop's function keys.
#include <cstdint>
#include <string>

#include "door/session.h"

namespace rb {

void door_get_input(Session& s, int16_t row, int16_t col, int16_t fg, int16_t bg, int16_t max_len,
                    int16_t char_class, int16_t echo_mode);
void door_get_key(Session& s, int16_t char_class);
void door_wait(Session& s, double seconds, bool key_ends);
std::string remote_key(Session& s);
void flush_input(Session& s);
void update_time(Session& s, bool force, bool no_warning);
void time_up(Session& s);
void time_down(Session& s);
void toggle_keybrd(Session& s);

// The next local key ("" when none): a character or "\0" + scan code.
std::string local_key(Session& s);
// Time of day rounded to whole seconds.
int32_t now_seconds(Session& s);
// The session's clock: seconds of the day the session began on, counted on
// the steady clock (past 86400 after midnight), and that rounded.
double session_time(Session& s);
int32_t session_seconds(Session& s);
// The wall clock's time of day in the frame of the day the session began
// on (past 86400 after midnight), with fractions.
double wall_time(Session& s);
// Ties the session's clock to the time of day and date now.
void start_session_clock(Session& s);
// The seconds the session has left now, as the time check counts them.
int32_t seconds_left(Session& s);

}  // namespace rb
