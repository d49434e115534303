#pragma once
// Session start: command line, configuration, drop file, time limit, port,
// status lines, title screen and the caller's display mode.
#include <cstdint>
#include <string>
#include <vector>

#include "door/session.h"

namespace rb {

void door_start(Session& s);
void draw_status_lines(Session& s);
void load_start_up(Session& s);
void set_time_limit(Session& s, int16_t& minutes);
void split_wipe_screen(Session& s);

// The command tail as the loader reads it: words are found anywhere in
// `words` (upper case, leading blanks gone), except that a word holding a
// path (a "/" past its first character, or naming an existing file) is kept
// apart as `drop_path` so that directory names cannot switch modes on.
struct CommandTail {
  std::string whole;      // the tail without leading blanks, upper-cased
  std::string words;      // the same without path words
  std::string drop_path;  // the first path word, as given
  bool has(std::string_view word) const { return words.find(word) != std::string::npos; }
};
CommandTail read_command_tail(std::string_view tail);
// The FOSSIL word without a sysop mode: standard input/output are the caller's.
bool caller_on_stdio(const CommandTail& tail);
// Every word is one the door knows (a drop-file path aside): the tail names
// no file for SETUP.
bool names_no_file(const CommandTail& tail);

// The text of the first status line up to the title, and the user field.
std::string status_baud_text(const DoorState& d);
std::string status_user_field(std::string_view user_name);

}  // namespace rb
