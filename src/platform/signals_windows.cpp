// On Windows the console's close, log-off and shut-down events, and a
// Ctrl-Break, count as a hang-up: the door sees its carrier lost, saves the
// caller and ends. A lost socket shows up as an error on it; there is no
// SIGPIPE to ignore.
#include <windows.h>

#include <atomic>

#include "platform/signals.h"

namespace rb {

namespace {

std::atomic<bool> hangup_flag{false};

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      hangup_flag = true;
      // The system ends the process when a close handler returns; the wait
      // the door is in wakes within its next second and sees the flag.
      if (event != CTRL_BREAK_EVENT) Sleep(5000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void install_signal_handlers() { SetConsoleCtrlHandler(on_console_event, TRUE); }

bool hangup_received() { return hangup_flag; }

// Windows has no signal numbers; any of the events is reported as a hang-up's
// (1), so SETUP and EDIT end with the same code as after a hang-up on Linux.
int hangup_signal() { return hangup_flag ? 1 : 0; }

void reset_hangup_for_tests() { hangup_flag = false; }

}  // namespace rb
