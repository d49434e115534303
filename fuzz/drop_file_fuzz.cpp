// Drop files of every format from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/drop_files.h"
#include "platform/files.h"

// Parses one set of lines as each listed format, with the flag both ways; nothing is caught, so a
// throw is a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto lines = rb::split_lines(text);
  if (lines.size() > 60) lines.resize(60);
  lines.insert(lines.begin(), std::string());  // entry n is line n
  // Always 61 entries: three input lines fill 1 to 3, and 4 to 60 stay empty strings.
  lines.resize(61);
  for (auto f : {rb::DropFormat::DoorSys, rb::DropFormat::CallInfo, rb::DropFormat::SfDoors,
                 rb::DropFormat::ChainTxt, rb::DropFormat::DorInfo, rb::DropFormat::Door32}) {
    (void)rb::parse_drop_file(f, lines, true);
    (void)rb::parse_drop_file(f, lines, false);
  }
  (void)rb::drop_format(text.substr(0, 40));
  return 0;
}
