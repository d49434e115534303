#include "platform/signals.h"

#include <signal.h>

namespace rb {

namespace {

// Set from the handler, read by the carrier check.
volatile sig_atomic_t hangup_flag = 0;

volatile sig_atomic_t hangup_number = 0;

extern "C" void on_hangup(int sig) {
  if (hangup_number == 0) hangup_number = sig;
  hangup_flag = 1;
}

}  // namespace

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_hangup;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a wait in poll() wakes with EINTR and the door sees the
  // hang-up at once.
  sa.sa_flags = 0;
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, nullptr);
}

bool hangup_received() { return hangup_flag != 0; }

int hangup_signal() { return hangup_number; }

void reset_hangup_for_tests() {
  hangup_flag = 0;
  hangup_number = 0;
}

}  // namespace rb
