#pragma once
// Hang-up and termination signals count as a lost carrier; SIGPIPE is
// ignored so a closed link shows up as EPIPE instead of killing the door.
namespace rb {

void install_signal_handlers();
// SIGHUP or SIGTERM has arrived.
bool hangup_received();
// The number of the hang-up or termination signal that arrived; 0 for none.
int hangup_signal();
// Tests only.
void reset_hangup_for_tests();

}  // namespace rb
