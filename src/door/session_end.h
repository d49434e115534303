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
// A BBS draws its menu over the door's screen the moment the door returns:
// a closing screen stays up a few seconds, or until a key, while a caller is
// on the line to read it; once in a session. Nobody waits where nobody
// watches: a local game, a lost carrier. With `console_watches` a console
// with a keyboard counts as watching too (a start-up error screen, which is
// often the only word on why the door ended).
void closing_pause(Session& s, bool console_watches = false);
// Ends the session with a reason: unwinds to door_exit at the top.
[[noreturn]] void end_session(Session& s, int16_t reason);

}  // namespace rb
