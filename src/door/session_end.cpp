#include "door/session_end.h"

#include "door/errors.h"
#include "door/input.h"
#include "door/numbers.h"
#include "door/output.h"
#include "platform/files.h"

namespace rb {

std::string reason_text(int16_t reason) {
  switch (reason) {
    case 2: return "Already Played Today";
    case 3: return "Quit Before Playing";
    case 4: return "Normal Exit";
    case 5: return "None ANSI - Aborted Game";
    case 6: return "Selected No, To Time Adjustment";
    case 7: return "No-Input Time-Out";
    case 8: return "Carrier Dropped";
    case 9: return "Time Limit Exceeded";
    case 10: return "Forced Off By Sysop";
    case 11: return "Already At The Table On Another Node";
    // The day's maintenance held too long by another node: the sysop learns
    // where to look (a RATLBONE.TMP left behind) rather than reading nothing.
    case 99: return "Maintenance Lock Time-Out";
    // No number the door sets, but never a blank the sysop cannot read.
    default: return "Ended, Reason " + std::to_string(reason);
  }
}

void write_activity_log(Session& s, int16_t reason) {
  if (upper(s.cfg.log_setting) != "LOG") return;
  const std::string entry = std::string(58, '=') + "\r\n" + s.d.log_in_line + "\r\n" + "OUT: " +
                            s.clock.time_text().substr(0, 5) + " " + reason_text(reason) + "\r\n";
  // Nodes ending at the same moment take turns: the log is held deny-write.
  const Share share = s.cfg.multi_node ? Share::DenyWrite : Share::Plain;
  with_retry(s, [&] {
    File f = File::open(s.file_name(".LOG"), Access::Append, share);
    f.append(entry);
  });
}

void force_back_to_bbs(Session& s) {
  // The entry must be written even if the caller hangs up meanwhile.
  s.exiting = true;
  print_at(s, 12, 24, 14, 0, "* ");
  print_here(s, 15, -1, "Sysop Forcing You Back To BBS");
  print_here(s, 14, -1, " *");
  s.screen.set_colours(7, 0);
  write_activity_log(s, 10);
  closing_pause(s);
  throw ProgramEnd{};
}

void terminate(Session& s) {
  s.present();  // what the caller has not been sent yet goes out before the port closes
  if (s.d.port_open) {
    s.link.serial_close();
    s.d.port_open = 0;
  }
}

void closing_pause(Session& s, bool console_watches) {
  constexpr double kClosingPause = 5;
  DoorState& d = s.d;
  if (s.closing_paused) return;
  const bool caller = d.port_open && !d.local_mode && !s.link.serial_carrier_lost();
  const bool console = console_watches && s.console.input_fd() >= 0;
  if (!caller && !console) return;
  s.closing_paused = true;
  door_wait(s, kClosingPause, true);
}

void end_session(Session& s, int16_t reason) {
  s.d.exit_reason = reason;
  throw SessionEnd{reason};
}

}  // namespace rb
