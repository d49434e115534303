#pragma once
// Session end: the reasons and their log texts, RATLBONE.LOG, the sysop's F10
// and terminate.
#include <cstdint>
#include <string>

#include "door/session.h"

namespace rb {

std::string reason_text(int16_t reason);
void write_activity_log(Session& s, int16_t reason);
// F10: logs and ends without saving. Never returns (throws ProgramEnd).
[[noreturn]] void force_back_to_bbs(Session& s);
// Releases the port; the program then ends with exit code 0.
void terminate(Session& s);
// Ends the session with a reason: unwinds to door_exit at the top.
[[noreturn]] void end_session(Session& s, int16_t reason);

}  // namespace rb
