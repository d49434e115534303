#pragma once
// The DOOR32.SYS the host writes for the node: who is calling, for how long,
// on which node, and the descriptor the door talks to them on.
#include <string>

namespace rb::host {

struct DropInfo {
  bool telnet = false;  // comm type 2 (telnet socket), else 1 (a plain byte stream)
  int handle = 3;
  std::string name;
  int minutes = 60;
  int node = 1;
  int record = 0;
};

std::string door32_text(const DropInfo& info);
// Writes DOOR_DIR/nodes/N/DOOR32.SYS (through a temporary name) and returns
// its path relative to DOOR_DIR.
std::string write_door32(const std::string& door_dir, const DropInfo& info);

}  // namespace rb::host
