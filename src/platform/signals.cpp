/*
 * Catches no signals, so a hang-up is never reported from here.
 */
#include "platform/signals.h"
namespace rb {
void install_signal_handlers() {}
bool hangup_received() { return false; }
void reset_hangup_for_tests() {}
}  // namespace rb
