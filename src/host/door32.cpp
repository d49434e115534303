#include "host/door32.h"

#include "host/node_lock.h"
#include "platform/files.h"

namespace rb::host {

std::string door32_text(const DropInfo& i) {
  // 1 comm type, 2 handle, 3 speed, 4 BBS, 5 record, 6 real name, 7 alias,
  // 8 security level, 9 minutes left, 10 emulation (1 ANSI), 11 node.
  const std::string lines[] = {
      i.telnet ? "2" : "1", std::to_string(i.handle), "115200", "Rattle-Bones host",
      std::to_string(i.record), i.name, i.name, "10", std::to_string(i.minutes), "1",
      std::to_string(i.node)};
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::string write_door32(const std::string& door_dir, const DropInfo& info) {
  const std::string rel = node_folder(info.node) + "/DOOR32.SYS";
  rb::write_file_atomic(door_dir + "/" + rel, door32_text(info));
  return rel;
}

}  // namespace rb::host
