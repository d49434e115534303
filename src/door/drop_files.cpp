#include "door/drop_files.h"

#include "door/numbers.h"

namespace rb {

namespace {

// Entry n of the line buffer; lines the file did not have read as empty.
const std::string& entry(const std::vector<std::string>& lines, size_t n) {
  // Static, because a reference to it is returned.
  static const std::string empty;
  return n < lines.size() ? lines[n] : empty;
}

// Control bytes in a name from the BBS would reach the caller's terminal and
// the log as they are; they become blanks.
std::string printable_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Where char is signed, bytes from 128 up would be negative and count as control bytes,
    // blanking accented letters.
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = ' ';
  }
  return out;
}

void set_local(DropFileInfo& info) {
  info.local_mode = -1;
  info.baud_text = "Local";
}

const char* callinfo_speed(int16_t code) {
  switch (code) {
    case 0: return "2400";
    case 1: return "300";
    case 2: return "1200";
    case 3: return "9600";
    case 4: return "19200";
    case 5: return "LOCAL";
    case 6: return "38400";
    case 7: return "57400";
    // parse_drop_file then leaves baud_text as it was.
    default: return nullptr;
  }
}

}  // namespace

DropFormat drop_format(std::string_view drop_name) {
  const std::string name = upper(drop_name);
  if (name == "CALLINFO.BBS") return DropFormat::CallInfo;
  if (name == "SFDOORS.DAT") return DropFormat::SfDoors;
  if (name == "DOOR.SYS") return DropFormat::DoorSys;
  if (name == "CHAIN.TXT") return DropFormat::ChainTxt;
  if (name == "DOOR32.SYS") return DropFormat::Door32;
  // The DORINFOx.DEF family is recognised by its prefix, written in capitals.
  if (drop_name.substr(0, 7) == "DORINFO") return DropFormat::DorInfo;
  return DropFormat::Unknown;
}

DropFileResult parse_drop_file(DropFormat format, const std::vector<std::string>& lines, bool alias) {
  DropFileResult r;
  DropFileInfo& info = r.info;
  auto line = [&](size_t n) -> const std::string& { return entry(lines, n); };
  std::string name;

  switch (format) {
    case DropFormat::DoorSys:
      name = line(10);
      if (alias && !trim(line(36)).empty()) name = line(36);
      info.minutes_left = int16_value(line(19));
      info.rip_mode = 0;
      if (line(20) == "GR") {
        info.ansi_mode = 1;
      } else if (line(20) == "RIP") {
        info.ansi_mode = 1;
        info.rip_mode = -1;
      } else {
        info.ansi_mode = 0;
      }
      if (line(1) == "COM0:") set_local(info);
      else info.baud_text = trim(line(2));
      break;

    case DropFormat::CallInfo:
      name = line(1);
      info.minutes_left = int16_value(line(5));
      info.ansi_mode = line(6) == "COLOR" ? 1 : 0;
      if (line(28) == "LOCAL") {
        set_local(info);
      } else if (const char* speed = callinfo_speed(int16_value(line(2)))) {
        info.baud_text = speed;
      }
      break;

    case DropFormat::SfDoors:
      name = line(2);
      info.minutes_left = int16_value(line(7));
      info.ansi_mode = upper(trim(line(10))) == "TRUE" ? 1 : 0;
      if (numeric_value(line(5)) == 0) set_local(info);
      else info.baud_text = trim(line(5));
      break;

    case DropFormat::ChainTxt: {
      name = line(3);
      if (alias && !trim(line(2)).empty()) name = line(2);
      // Seconds left, as whole minutes.
      const int32_t seconds = to_int32(numeric_value(line(16)));
      info.minutes_left = to_int16(seconds / 60);
      info.ansi_mode = numeric_value(line(14)) == 1 ? 1 : 0;
      if (line(20) == "KB") set_local(info);
      else info.baud_text = trim(line(20));
      break;
    }

    case DropFormat::DorInfo: {
      name = trim(line(7)) + " " + trim(line(8));
      info.minutes_left = int16_value(line(12));
      info.ansi_mode = line(10) == "0" ? 0 : 1;
      if (line(4) == "COM0") {
        set_local(info);
      } else {
        const size_t blank = line(5).find(' ');
        const std::string bare = trim(line(5));
        if (blank != std::string::npos) {
          info.baud_text = trim(line(5).substr(0, blank));
        } else if (!bare.empty() && bare.find_first_not_of("0123456789") == std::string::npos) {
          // Boards that write the speed alone ("57600", no " BAUD,N,8,1")
          // mean the same speed.
          info.baud_text = bare;
        } else {
          r.dorinfo_speed_read = false;
        }
      }
      break;
    }

    case DropFormat::Door32: {
      // As BBSes write it: 1 comm type, 2 handle, 3 speed, 4 BBS, 5 record,
      // 6 real name, 7 alias, 8 security level, 9 minutes left, 10 emulation,
      // 11 node.
      name = line(6);
      if (alias && !trim(line(7)).empty()) name = line(7);
      info.minutes_left = int16_value(line(9));
      const int16_t emulation = int16_value(line(10));
      info.ansi_mode = emulation >= 1 ? 1 : 0;  // ANSI, Avatar, RIP and beyond all speak ANSI
      info.rip_mode = emulation == 3 ? -1 : 0;
      r.comm_type = int16_value(line(1));
      r.handle = to_int32(numeric_value(line(2)));
      r.node = trim(line(11));
      if (r.comm_type == 0) set_local(info);
      else info.baud_text = trim(line(3));
      break;
    }

    case DropFormat::Unknown:
      break;
  }

  info.user_name = upper(trim(printable_name(name)));
  return r;
}

}  // namespace rb
