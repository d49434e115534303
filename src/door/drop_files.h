#pragma once
// BBS drop files: DOOR.SYS, CALLINFO.BBS, SFDOORS.DAT, DORINFOx.DEF,
// CHAIN.TXT and DOOR32.SYS, read into DropFileInfo.
#include <string>
#include <vector>

#include "door/session.h"

namespace rb {

enum class DropFormat { Unknown, CallInfo, SfDoors, DoorSys, ChainTxt, DorInfo, Door32 };

// The format a drop-file name selects (names compared as the loader does).
DropFormat drop_format(std::string_view drop_name);

struct DropFileResult {
  DropFileInfo info;
  // False when DORINFOx.DEF line 5 is neither "speed BAUD,..." nor a bare
  // speed: fatal at stage 8.
  bool dorinfo_speed_read = true;
  // DOOR32.SYS extras.
  int comm_type = -1;
  int handle = -1;
  std::string node;
};

// Applies a format's table to the line buffer (entry n = line n, 1-based).
// Minutes are passed through `set_time_limit` by the caller.
DropFileResult parse_drop_file(DropFormat format, const std::vector<std::string>& lines, bool alias);

}  // namespace rb
