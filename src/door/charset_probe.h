#pragma once
// The AUTO word: before the first screen the door asks the caller's terminal
// how it draws one UTF-8 character. A cursor position report before it and
// one after it tell: one column further is a UTF-8 terminal; two columns
// (the character's two bytes drawn as two glyphs) or anything else is a
// code page 437 one. A terminal that does not answer within the time gets
// the character set the command line names (CP437, or UTF-8 with UTF8).
#include <optional>
#include <string_view>

#include "door/session.h"

namespace rb {

// How long the terminal has to answer.
constexpr double kProbeSeconds = 1.5;

// What the probe sends: to the line's start, a report, the test character
// (the cent sign, one column wide on every UTF-8 terminal), a report.
std::string_view charset_probe_query();
// What cleans the probe's marks away: the line start, blanks over whatever a
// terminal drew for it, the line start again.
std::string_view charset_probe_cleanup();

// The verdict on a terminal's answers so far: true for UTF-8, false for
// CP437, nothing while fewer than two reports have come.
std::optional<bool> judge_position_reports(std::string_view answers);

// Runs the probe on the open link and sets the caller's character set:
// `utf8_caller` and the link. Keys that arrive meanwhile are not kept.
void choose_charset(Session& s);

}  // namespace rb
