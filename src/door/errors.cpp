#include "door/errors.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "door/session_end.h"
#include "door/startup.h"
#include "platform/files.h"
#include "platform/link.h"

namespace rb {

namespace {

constexpr int16_t kMaxLockRetries = 25;

// The error screen of a start-up stage; 0 when the stage has none.
int16_t stage_screen(int16_t stage) {
  switch (stage) {
    case 1: return 10;   // SETUP, or the "?" command
    case 2: return 13;   // reading the configuration
    case 3: return 15;   // drop file missing
    case 4: return 16;   // reading the drop file
    case 8: return 17;   // drop-file values, time limit, port
    case 10: return 11;  // unknown drop-file format
    default: return 0;
  }
}

// The codes the loader raises for what it refuses itself (a drop file's
// value, the port, the comm type); its detail then says why.
bool loaders_own(int code) {
  return code == kIllegalCall || code == kOutOfRange || code == kDeviceIO || code == kDoorError;
}

// What stopped the start-up, in the sysop's words: the file and the cause
// (`detail`, what the step that failed said); empty for a stage whose screen
// needs no explanation elsewhere.
std::string stage_reason(Session& s, int16_t stage, int code, const std::string& detail) {
  const std::string drop = s.drop_file_arg.empty() ? s.cfg.drop_path : s.drop_file_arg;
  const std::string because = detail.empty() ? std::string() : ": " + detail;
  // Past the drop file's values (the title screen, the files it reads) a
  // failure is its own: named as it is.
  if (stage == 8 && !loaders_own(code) && !detail.empty()) return detail;
  switch (stage) {
    case 2: return s.file_name(".CFG") + " could not be read" + because;
    case 3: return "drop file " + drop + " not found";
    case 4: return "drop file " + drop + " could not be read" + because;
    case 8: return "the caller's details in " + drop + " or the port were refused" + because;
    case 10: return "drop file " + drop + " is none of the known formats";
    default: return {};
  }
}

// One line on stderr says why the door ended: the BBS's log when the caller
// is on standard input/output or the door has no console; a console on the
// sysop's terminal is given the line to leave behind instead.
void tell_stderr(Session& s, const std::string& reason) {
  if (!caller_on_stdio(read_command_tail(s.command_tail)) && s.console.input_fd() >= 0) return;
  std::error_code ec;
  const std::string folder = std::filesystem::current_path(ec).string();
  std::fprintf(stderr, "ratlbone: stopped at start-up in %s: %s\n", folder.c_str(), reason.c_str());
  std::fflush(stderr);
}

// A start-up failure is written to RATLBONE.ERR too: under a BBS the screen
// is soon gone and the BBS logs only the exit status.
void log_error_line(Session& s, int code, const std::string& failure) {
  try {
    File f = File::open(s.file_name(".ERR"), Access::Append, s.cfg.multi_node ? Share::Shared : Share::Plain);
    f.append(error_log_line(s, code, failure));
  } catch (const RuntimeError&) {
    // The screens say it; an error log that cannot be written must not
    // start a second report.
  }
}

// With the FOSSIL or TELNET word the caller is on standard input/output
// before the port is formally opened: the start-up screen is theirs to read.
void reach_caller_on_stdio(Session& s) {
  DoorState& d = s.d;
  const CommandTail tail = read_command_tail(s.command_tail);
  if (d.port_open || !caller_on_stdio(tail)) return;
  LinkOptions options;
  options.telnet = tail.has("TELNET");
  options.utf8 = tail.has("UTF8");
  s.link.set_options(options);
  int16_t answer = 0;
  try {
    s.link.serial_open(0, answer, 0, 0, 0, 3, 1);
  } catch (const RuntimeError&) {
    return;
  }
  if (answer != Link::kFossilAnswer) return;
  s.link.serial_set_carrier_mode(1);
  d.port_open = -1;
  d.local_mode = 0;
}

// A file's failure on stderr, which is the BBS's log when the caller is on
// standard input/output; it stays readable on a terminal too.
void tell_failure(const std::string& failure) {
  std::fprintf(stderr, "ratlbone: %s\n", failure.c_str());
  std::fflush(stderr);
}

void release_port(Session& s) {
  if (s.d.port_open) {
    s.present();
    s.link.serial_close();
    s.d.port_open = 0;
  }
  // With the port gone nothing more can reach the caller.
  s.d.local_mode = -1;
}

}  // namespace

void leave_screen_behind(Session& s, const std::string& failure) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 23; ++r) {
    std::string t = s.screen.row_text(r);
    t.erase(t.find_last_not_of(' ') + 1);
    rows.push_back(std::move(t));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& r : rows) text += r + "\n";
  if (!failure.empty()) text += failure + "\n";
  s.console.leave_behind(text);
}

std::string error_message(int code) {
  switch (code) {
    case 57: return "Comm Port I/O Error";
    case 64: return "Bad file name specified";
    case 53: return "File not found";
    case 70: return "Permission denied";
    case 76: return "Path Not Found";
    default: return "Unexplainable Error";
  }
}

std::string error_log_line(Session& s, int code, const std::string& failure) {
  return s.d.game_title + " ERROR " + std::to_string(code) + " on " + s.clock.date_text() + " at " +
         s.clock.time_text() + (failure.empty() ? "" : ": " + failure) + "\r\n";
}

namespace {

// What shows that a file was written: its size and last change.
std::string file_mark(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return {};
  const auto when = std::filesystem::last_write_time(path, ec);
  if (ec) return {};
  return std::to_string(size) + "@" + std::to_string(when.time_since_epoch().count());
}

}  // namespace

void LockWait::pause_after(const RuntimeError& e) {
  // A refusal that names its file is the system's own (no rights to it),
  // not another node's hold: waiting would not end it.
  if (e.code() != kPermissionDenied || !e.file().empty() || !s_.cfg.multi_node) throw e;
  if (file_.empty() && !e.detail().empty()) {
    file_ = e.detail();
    seen_ = file_mark(file_);
  }
  pause();
}

void LockWait::pause() {
  // Another node holds the file for the moment its own short operation
  // takes: tried again after 2 ms, then after 4 ms and every 5 ms from then,
  // each try a second long, without reacting to keys.
  constexpr double kFirstStep = 0.002, kLongestStep = 0.005;
  double now = s_.clock.steady();
  if (try_ends_ < 0) {
    try_ends_ = now + 1.0;
    step_ = kFirstStep;
  }
  if (now >= try_ends_) {
    const std::string mark = file_.empty() ? std::string() : file_mark(file_);
    if (!file_.empty() && mark != seen_) {
      seen_ = mark;
      s_.d.lock_retries = 0;
    } else {
      ++s_.d.lock_retries;
    }
    if (s_.d.lock_retries > kMaxLockRetries) report_error(s_, kPermissionDenied);
    try_ends_ += 1.0;
    if (try_ends_ <= now) try_ends_ = now + 1.0;  // a wait that overran
  }
  door_wait(s_, std::min(step_, try_ends_ - now), false);
  step_ = std::min(step_ * 2, kLongestStep);
}

File open_locked(Session& s, std::string_view name, Access access, Share share) {
  if (!s.cfg.multi_node || share == Share::Plain) return File::open(name, access, share);
  const bool exclusive = share != Share::Shared;
  int64_t seen_size = -1;
  uint64_t seen_file = 0;
  for (;;) {
    // An exclusive lock needs write access; a file that cannot be opened at
    // all is reported as File::open would.
    File f = File::open(name, exclusive ? Access::ReadWrite : access, Share::Plain);
    if (seen_size < 0) {
      seen_size = f.size();
      seen_file = f.identity();
    }
    if (s.clock.wait_lock(f, exclusive, 1.0)) {
      s.d.lock_retries = 0;
      return f;
    }
    const int64_t size = f.size();
    const uint64_t file = f.identity();
    if (size == seen_size && file == seen_file) {
      if (++s.d.lock_retries > kMaxLockRetries) report_error(s, kPermissionDenied);
    } else {
      s.d.lock_retries = 0;
    }
    seen_size = size;
    seen_file = file;
  }
}

void fatal_error(Session& s, int code, const std::string& failure) {
  // Code 0 is the usage screen asked for with "?": no error.
  if (code != 0) s.exit_code = 1;
  s.screen.set_colours(7, 0);
  s.screen.clear_window();
  s.d.end_after_screen = -1;
  if (const int16_t screen = stage_screen(s.d.error_stage)) {
    const int16_t stage = s.d.error_stage;
    const std::string reason = stage_reason(s, stage, code, failure);
    // A caller who hangs up now only stops the screen reaching them.
    s.exiting = true;
    if (stage != 1) reach_caller_on_stdio(s);
    std::optional<RuntimeError> unshown;
    try {
      show_screen(s, screen, 0);  // ends the program after drawing
    } catch (const ProgramEnd&) {
    } catch (const RuntimeError& e) {
      unshown = e;  // no screen to show: a missing or damaged library
    }
    if (!reason.empty()) {
      log_error_line(s, code, reason);
      tell_stderr(s, reason);
    }
    // The sysop still learns why the screen could not be drawn.
    if (unshown)
      report_error(s, unshown->code(),
                   !unshown->file().empty() ? unshown->detail() : stage == 1 ? failure : std::string());
    // Stage 1 is the sysop's own run at the console ("?", SETUP). Without a
    // port the pause is the console's: its keys end it.
    if (!s.d.port_open) s.d.local_mode = -1;
    if (stage != 1) closing_pause(s, true);
    release_port(s);
    // The stage's screen cannot say which file failed (SETUP's save) or
    // which cause applied.
    leave_screen_behind(s, reason.empty() ? failure : reason);
    throw ProgramEnd{};
  }
  report_error(s, code, failure);
}

void report_error(Session& s, int code, const std::string& failure) {
  DoorState& d = s.d;
  s.exit_code = 1;
  if (d.error_reported) throw ProgramEnd{};
  d.error_reported = -1;
  // A caller who hangs up now must not cut the report short.
  s.exiting = true;
  if (!d.port_open) d.local_mode = -1;  // no port: the report is local only

  for (int k = 0; k < 23; ++k) {
    d.out_text.clear();
    door_print(s, -1, -1, 0, 0, 1);
  }
  const std::string notify = "Please notify SYSOP of program failure in " + d.game_title;
  // A file that could not be written is named; "Comm Port I/O Error" would
  // send the sysop to the wrong place.
  const std::string message = failure.empty() ? error_message(code) : failure;
  d.out_text = message;
  door_print(s, -1, -1, 15, 0, 1);
  d.out_text = notify;
  door_print(s, -1, -1, 15, 0, 1);
  // The sysop's terminal drops the door's screen at the end: the report stays.
  s.console.leave_behind(message + "\n" + notify + "\n");
  if (!failure.empty() && caller_on_stdio(read_command_tail(s.command_tail)))
    tell_failure(failure);

  log_error_line(s, code, failure);
  closing_pause(s);
  throw ProgramEnd{};
}

void on_runtime_error(Session& s, int code) { fatal_error(s, code); }

void on_runtime_error(Session& s, const RuntimeError& e) {
  // During start-up the cause, whatever it was, is named with the file; in
  // play only a file's failure replaces the code's general message.
  const bool starting = stage_screen(s.d.error_stage) != 0 && s.d.error_stage != 1;
  if (!e.file().empty() || (starting && loaders_own(e.code()))) fatal_error(s, e.code(), e.detail());
  if (starting && !e.detail().empty()) {
    // A file's name alone says little: its code's message follows it.
    const std::string message = error_message(e.code());
    fatal_error(s, e.code(), message == error_message(0) ? e.detail() : e.detail() + ": " + message);
  }
  fatal_error(s, e.code());
}

}  // namespace rb
