#pragma once
// The host's command line: how the caller arrives, how many nodes, the
// minutes a call gets, where the door lives.
#include <string>
#include <vector>

#include "host/caller_address.h"
#include "host/guard.h"

namespace rb::host {

enum class Via { Telnet, Raw, Ssh, Rlogin };

// The most nodes one host may be given: enough to seat a crowd of ten
// thousand and more at once. The door takes its node as text; from node
// 10000 on, its status line's "Node N" is a digit longer.
constexpr int kMaxNodes = 99999;

struct Options {
  Via via = Via::Telnet;
  int nodes = 1;
  int minutes = 60;
  bool keys = false;          // ssh: callers are told apart by their public key
  int login_timeout = 60;     // seconds a sign-in prompt waits for a key
  int hashes = 0;             // argon2id hashes at once; 0 fits them to the machine
  GuardRules guard;           // wrong passwords across calls
  Fronts fronts;              // addresses every caller behind them shares
  std::string door_dir;
  std::string boards;         // rlogin: the boards file ("": DOOR_DIR/RATLBONE.BRD)
};

// What the command line asks for: run, print help or the version, or stop
// with a usage error (exit status 2).
struct Parsed {
  enum class Action { Run, Help, Version, Error } action = Action::Run;
  Options options;
  std::string error;  // one line, for Action::Error
};

Parsed parse_options(const std::vector<std::string>& args);
std::string help_text();
std::string version_text();
const char* via_name(Via via);

}  // namespace rb::host
