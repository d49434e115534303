#pragma once
// A call from a board's rlogin client: the handshake names the board (its
// key, from an address the boards file allows) and the board's caller, who
// plays as "[TAG]NAME" with no password, since the board vouches for them.
// The rest is as for any call: the lowest free node, DOOR32.SYS, the door
// with AUTO, one log line.
#include <functional>
#include <string>
#include <vector>

#include "host/call_log.h"
#include "host/caller_line.h"

namespace rb::host {

struct RloginCall {
  std::string dir;                // DOOR_DIR, resolved
  std::string boards;             // the boards file
  std::string door;               // the door program
  std::vector<std::string> env;   // the door's environment
  bool quiet = false;             // standard error is the caller's
  int nodes = 1;
  int minutes = 60;
  int handshake_seconds = 5;      // the handshake must be in by then
  int key_seconds = 60;           // and the caller's first key at the door's title
  // A call no board vouches for (a wrong key, or from an address the board
  // does not call from), with the caller's address and the tag of the board
  // whose key it sent ("" for a key no board has): the caller counts it like
  // a wrong password. What it returns is added to the log's reason (the lock
  // it set, once).
  std::function<std::string(const std::string& address, const std::string& tag)> on_refused;
};

int serve_rlogin(const RloginCall& call, CallerLine& line, CallLog& log);

// The caller's address (no port) on descriptor `fd`, IPv4 in its plain
// form even from a listener on [::]; "" when `fd` is not a network socket.
std::string peer_address(int fd);

}  // namespace rb::host
