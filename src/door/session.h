#pragma once
// The session: the door's process-wide records (DoorState, GameConfig) and the
// platform services they run on. One Session lives from program start to
// program end and is passed by reference; a unit test builds one on fakes.
#include <cstdint>
#include <functional>
#include <string>

#include "door/caller_keys.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/link.h"
#include "platform/random.h"
#include "platform/screen.h"

namespace rb {

struct DoorState {
  // Identity, set by the game at program start.
  std::string game_title;
  std::string base_name;
  std::string version_text;
  std::string copyright_text;

  // Caller, connection and time limit, set by the start-up loader.
  std::string user_name;
  int16_t local_mode = 0;
  int16_t ansi_mode = 0;  // 0 no ANSI, 1 colour, 2 monochrome
  int16_t rip_mode = 0;
  std::string baud_text;
  std::string node_id;
  int16_t use_fossil = 0;  // after opening: the FOSSIL driver's answer
  int16_t split_wipe = 0;
  int16_t port_open = 0;
  int16_t error_stage = 0;
  int16_t lock_retries = 0;
  int16_t end_after_screen = 0;
  int16_t error_reported = 0;
  int32_t seconds_allowed = 0;
  int32_t session_start = 0;
  int32_t session_end = 0;
  int32_t midnight_minutes = 0;
  // The session's times above are seconds of the day it began on, counted
  // on the steady clock: session time = Clock::steady() + steady_offset. The
  // wall clock's date then (days since 1970) places the midnight cut.
  double steady_offset = 0;
  int32_t session_day = 0;

  // Display, text exchange and session flags.
  int16_t local_adapter = 1;  // 1 colour, 2 monochrome
  int16_t cur_fg = 7;
  int16_t cur_bg = 0;
  std::string out_text;
  std::string in_key;
  int16_t hotkey_mode = 0;
  std::string hot_keys;
  int16_t exit_reason = 0;
  int16_t door_phase = 0;

  // Time keeping and input state.
  int32_t minutes_remaining = 0;
  int32_t minutes_shown = 0;
  int32_t idle_since = 0;
  int16_t warning_due = 0;
  int16_t clock_shown = 0;
  int16_t chat_done = 0;
  int16_t keybrd_shown = 0;
  int16_t multitasker = -1;  // a multitasking host is always present on Linux

  int16_t clock_elapsed_row = 0, clock_elapsed_col = 0;
  int16_t clock_left_row = 0, clock_left_col = 0;
  int16_t clock_fg = 0, clock_bg = 0;

  std::string local_erase = "\x1d \x1d";  // character 29, blank, 29
  std::string remote_erase = "\b \b";
  std::string log_in_line;
};

struct GameConfig {
  std::string com_port;
  std::string com_irq;
  int16_t multi_node = 0;
  std::string bbs_name;
  std::string sysop_name;
  std::string drop_name;
  std::string drop_path;
  std::string log_setting;
  std::string ascii_bulletin;
  std::string ansi_bulletin;
  std::string bbs_type;
  std::string comment;
  int16_t hands_per_day = 1;
  int16_t extra_days = 0;
  int16_t play_ahead_day = 31;
};

struct DropFileInfo {
  std::string user_name;
  int16_t minutes_left = 0;
  int16_t ansi_mode = 0;
  int16_t rip_mode = 0;
  int16_t local_mode = 0;
  std::string baud_text;
};

// The session is over: unwinds to the top of the program, where door_exit
// runs (or the F10 path when `forced`).
struct SessionEnd {
  int16_t reason;
  bool forced = false;
};

// The program ends now (after an error screen or report): terminate runs.
struct ProgramEnd {};

class Session {
 public:
  Session(Console& console, Link& link, Clock& clock, Random& random)
      : console(console), link(link), clock(clock), random(random) {}

  DoorState d;
  GameConfig cfg;
  Screen screen;
  Console& console;
  Link& link;
  Clock& clock;
  Random& random;

  // The program's command tail, as given (words joined by blanks).
  std::string command_tail;
  // Extensions chosen on the command line.
  std::string drop_file_arg;  // a drop-file path given as an argument
  bool utf8_caller = false;

  // The caller's bytes on their way to whole keys (remote_key).
  CallerKeys caller_keys;

  // Set while door_exit runs: a carrier loss then only goes local.
  bool exiting = false;
  bool closing_paused = false;  // the caller has had the closing pause

  // The sysop tools live above the door; main installs them here so the
  // start-up loader can divert into them.
  std::function<void(Session&)> run_setup;
  std::function<void(Session&)> run_editor;

  // The inter-BBS league (src/league) also lives above the door: main
  // installs its hooks; empty ones are a board without a league.
  std::function<int(Session&)> run_league;  // the LEAGUE word; its exit code
  std::function<void(Session&)> league_after_maintenance;
  std::function<void(Session&)> league_before_rollover;
  std::function<void(Session&)> league_page;
  std::function<void(Session&)> league_bulletins;
  // The program's exit code (0 but for the LEAGUE word).
  int exit_code = 0;

  // Names of the door's files: base name + extension.
  std::string file_name(std::string_view ext) const { return d.base_name + std::string(ext); }

  // Mirrors the screen on the console and sends the caller's pending output;
  // called before every wait.
  void present();
  // Waits up to `seconds` for a key from either side (or just `seconds` when
  // `for_keys` is off). Never spins.
  void wait(double seconds, bool for_keys = true);
};

}  // namespace rb
