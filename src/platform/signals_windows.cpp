// On Windows the console's close, log-off and shut-down events, and a
// Ctrl-Break, count as a hang-up: the door sees its carrier lost, saves the
// caller and ends. A lost socket shows up as an error on it; there is no
// SIGPIPE to ignore.
#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform/signals.h"

namespace rb {

namespace {

std::atomic<bool> hangup_flag{false};
// The C library's number for what ended the door: Ctrl-Break is SIGBREAK,
// the console closing, a log-off and a shut-down are SIGTERM.
std::atomic<int> hangup_number{0};

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (hangup_number == 0) hangup_number = event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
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

int hangup_signal() { return hangup_number; }

void reset_hangup_for_tests() {
  hangup_flag = false;
  hangup_number = 0;
}

}  // namespace rb
