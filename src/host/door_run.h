#pragma once
// Starts the door for the call and waits for it. Nothing but the door runs:
// no shell, a fixed environment, the caller's connection handed over as
// descriptor 3 (the DOOR32.SYS handle) and standard input/output on
// /dev/null, so the door sees no terminal of its own to draw the sysop's
// screen on.
#include <sys/types.h>

#include <string>
#include <vector>

namespace rb::host {

struct DoorCall {
  std::string binary;              // ratlbone, beside the host
  std::string dir;                 // DOOR_DIR, the door's working folder
  std::vector<std::string> args;   // drop file, TELNET, AUTO
  int caller_fd = 0;
  std::vector<std::string> env;    // NAME=VALUE
  bool stderr_to_null = false;     // standard error is the caller's connection
};

// The door program beside this one ("" when it cannot be found).
std::string door_beside_host();
// Starts the door: its process, or -1 when it could not be started.
pid_t start_door(const DoorCall& call);
// Waits for the door started and returns its exit status (128 + signal
// when killed). A hang-up or SIGTERM to the host is passed on to the door
// as a hang-up, once (`passed_on`: it has been already).
int wait_door(pid_t pid, bool passed_on = false);
// start_door() then wait_door(); -1 when it could not be started.
int run_door(const DoorCall& call);

}  // namespace rb::host
