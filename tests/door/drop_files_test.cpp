/*
 * Checks how the drop file a board leaves for the door is recognised by name and how each format's
 * lines become the caller's details. The cases build a line buffer in memory, hand it to
 * parse_drop_file with a format and an alias switch, and compare the result's fields, so no file
 * is opened. Lines are counted from 1 throughout, which is why entry 0 of a buffer is a filler.
 * The last tests feed control bytes, binary data and huge lines to show that bad content is
 * cleaned up or limited.
 */
#include "door/drop_files.h"

#include <gtest/gtest.h>

#include "door/numbers.h"
#include "platform/files.h"

namespace rb {
namespace {

// The line buffer of a file: entry n is line n.
std::vector<std::string> buffer(std::initializer_list<std::pair<int, std::string>> lines) {
  // Sixty usable lines plus the unused entry 0. A line not given stays an empty string, so a case
  // lists just the lines that matter to it; a number above 60 would write past the end, as the
  // index is not checked.
  std::vector<std::string> b(61);
  for (const auto& [n, text] : lines) b[static_cast<size_t>(n)] = text;
  return b;
}

// DOOR.SYS and DOOR32.SYS match in either case, while the DORINFO names match in capitals alone
// and by their beginning: "DORINFOX" is accepted, "dorinfo1.def" is not. The name is not trimmed
// first, so "DOOR.SYS " with its trailing blank is Unknown.
TEST(DropFile, FormatChosenByName) {
  struct Case {
    const char* name;
    DropFormat format;
  } cases[] = {
      {"DOOR.SYS", DropFormat::DoorSys},       {"door.sys", DropFormat::DoorSys},
      {"CallInfo.bbs", DropFormat::CallInfo},  {"sfdoors.dat", DropFormat::SfDoors},
      {"CHAIN.TXT", DropFormat::ChainTxt},     {"DOOR32.SYS", DropFormat::Door32},
      {"door32.sys", DropFormat::Door32},      {"DORINFO1.DEF", DropFormat::DorInfo},
      {"DORINFO3.DEF", DropFormat::DorInfo},   {"DORINFOX", DropFormat::DorInfo},
      {"dorinfo1.def", DropFormat::Unknown},   {"DorInfo1.def", DropFormat::Unknown},
      {"DOOR.SYS ", DropFormat::Unknown},      {"", DropFormat::Unknown},
      {"USERINFO.DAT", DropFormat::Unknown},
  };
  // The quotes around the name make a trailing blank or an empty name visible in a failure
  // message.
  for (const auto& c : cases) EXPECT_EQ(drop_format(c.name), c.format) << '"' << c.name << '"';
}

// Each case runs one format through the parser. Seconds are cut to whole minutes, so 3599 in
// CHAIN.TXT gives 59 and 60 gives 1; oversized minutes stop at 32767 and text counts as 0.
// Trimming differs by line: DOOR.SYS accepts " 14400 " as a speed, but "GR " does not switch
// colour on.
TEST(DropFile, EachFormatsTable) {
  // After the name come minutes, ansi, rip and local. ANSI is 1 when on, while RIP and local are
  // -1 when on; a local session has "Local" in place of its speed.
  struct Case {
    const char* what;
    DropFormat format;
    std::vector<std::string> lines;
    bool alias;
    std::string name;
    int16_t minutes, ansi, rip, local;
    std::string baud;
  } cases[] = {
      {"DOOR.SYS colour", DropFormat::DoorSys,
       buffer({{1, "COM2:"}, {2, " 14400 "}, {10, "john smith"}, {19, "45"}, {20, "GR"}, {36, "Jo"}}),
       false, "JOHN SMITH", 45, 1, 0, 0, "14400"},
      {"DOOR.SYS alias", DropFormat::DoorSys,
       buffer({{1, "COM2:"}, {10, "john smith"}, {20, "GR"}, {36, " jojo "}}), true, "JOJO", 0, 1, 0, 0, ""},
      {"DOOR.SYS empty alias keeps the name", DropFormat::DoorSys,
       buffer({{1, "COM2:"}, {10, "john"}, {36, "   "}}), true, "JOHN", 0, 0, 0, 0, ""},
      {"DOOR.SYS COM0: is local", DropFormat::DoorSys,
       buffer({{1, "COM0:"}, {2, "0"}, {10, "Sys"}, {19, "30"}, {20, "RIP"}}), false, "SYS", 30, 1, -1, -1,
       "Local"},
      {"DOOR.SYS GR with a blank", DropFormat::DoorSys, buffer({{1, "COM1:"}, {20, "GR "}}), false, "", 0,
       0, 0, 0, ""},
      {"DOOR.SYS NG", DropFormat::DoorSys, buffer({{1, "COM1:"}, {20, "NG"}}), false, "", 0, 0, 0, 0, ""},
      {"DOOR.SYS gr lower case", DropFormat::DoorSys, buffer({{20, "gr"}}), false, "", 0, 0, 0, 0, ""},
      {"DOOR.SYS COM0 without colon", DropFormat::DoorSys, buffer({{1, "COM0"}, {2, "2400"}}), false, "", 0,
       0, 0, 0, "2400"},
      {"DOOR.SYS 150 minutes", DropFormat::DoorSys, buffer({{19, "150"}}), false, "", 150, 0, 0, 0, ""},
      {"DOOR.SYS minutes saturate", DropFormat::DoorSys, buffer({{19, "99999999"}}), false, "", 32767, 0, 0,
       0, ""},
      {"DOOR.SYS minutes as text", DropFormat::DoorSys, buffer({{19, "lots"}}), false, "", 0, 0, 0, 0, ""},
      {"CALLINFO.BBS", DropFormat::CallInfo, buffer({{1, "Ann Lee"}, {2, "3"}, {5, "20"}, {6, "COLOR"}}),
       false, "ANN LEE", 20, 1, 0, 0, "9600"},
      {"CALLINFO.BBS unknown speed code", DropFormat::CallInfo, buffer({{2, "9"}, {6, "color"}}), false, "",
       0, 0, 0, 0, ""},
      {"CALLINFO.BBS local", DropFormat::CallInfo, buffer({{2, "5"}, {28, "LOCAL"}}), false, "", 0, 0, 0, -1,
       "Local"},
      {"SFDOORS.DAT", DropFormat::SfDoors,
       buffer({{2, "Bo Diddley"}, {5, " 2400 "}, {7, "12"}, {10, " true "}}), false, "BO DIDDLEY", 12, 1, 0,
       0, "2400"},
      {"SFDOORS.DAT speed 0 is local", DropFormat::SfDoors, buffer({{5, "0"}, {10, "FALSE"}}), false, "", 0,
       0, 0, -1, "Local"},
      {"CHAIN.TXT 3599 seconds", DropFormat::ChainTxt,
       buffer({{2, "ali"}, {3, "Real Name"}, {14, "1"}, {16, "3599"}, {20, " 28800 "}}), false, "REAL NAME",
       59, 1, 0, 0, "28800"},
      {"CHAIN.TXT 60 seconds, alias, KB", DropFormat::ChainTxt,
       buffer({{2, "ali"}, {3, "Real Name"}, {14, "0"}, {16, "60"}, {20, "KB"}}), true, "ALI", 1, 0, 0, -1,
       "Local"},
      {"DORINFO", DropFormat::DorInfo,
       buffer({{4, "COM1"}, {5, "19200 BAUD,N,8,1"}, {7, " JOHN "}, {8, " DOE"}, {10, "1"}, {12, "33"}}),
       false, "JOHN DOE", 33, 1, 0, 0, "19200"},
      {"DORINFO local, no ANSI", DropFormat::DorInfo, buffer({{4, "COM0"}, {5, "0"}, {7, "a"}, {10, "0"}}),
       false, "A", 0, 0, 0, -1, "Local"},
      {"DOOR32.SYS telnet", DropFormat::Door32,
       buffer({{1, "2"}, {2, "7"}, {3, "115200"}, {4, "Test BBS"}, {5, "12"}, {6, "Mary Major"}, {7, "mm"},
               {8, "30"}, {9, "80"}, {10, "1"}, {11, "4"}}),
       false, "MARY MAJOR", 80, 1, 0, 0, "115200"},
      {"DOOR32.SYS alias and RIP", DropFormat::Door32,
       buffer({{1, "1"}, {6, "Mary Major"}, {7, " mm "}, {10, "3"}}), true, "MM", 0, 1, -1, 0, ""},
      {"DOOR32.SYS local, ASCII", DropFormat::Door32, buffer({{1, "0"}, {3, "0"}, {10, "0"}}), false, "", 0,
       0, 0, -1, "Local"},
  };
  // EXPECT rather than ASSERT lets the remaining fields and cases run after a mismatch, and `what`
  // tells which case failed.
  for (const auto& c : cases) {
    DropFileResult r = parse_drop_file(c.format, c.lines, c.alias);
    EXPECT_EQ(r.info.user_name, c.name) << c.what;
    EXPECT_EQ(r.info.minutes_left, c.minutes) << c.what;
    EXPECT_EQ(r.info.ansi_mode, c.ansi) << c.what;
    EXPECT_EQ(r.info.rip_mode, c.rip) << c.what;
    EXPECT_EQ(r.info.local_mode, c.local) << c.what;
    EXPECT_EQ(r.info.baud_text, c.baud) << c.what;
  }
}

TEST(DropFile, Door32HandsOverTheLine) {
  DropFileResult r = parse_drop_file(
      DropFormat::Door32, buffer({{1, "2"}, {2, "7"}, {3, "115200"}, {6, "x"}, {10, "1"}, {11, " 4 "}}), false);
  EXPECT_EQ(r.comm_type, 2);
  EXPECT_EQ(r.handle, 7);
  // The node stays text and loses its blanks, so " 4 " becomes "4".
  EXPECT_EQ(r.node, "4");
}

// Line 5 is "speed BAUD,N,8,1", or the speed alone as some boards write it;
// anything else is refused.
TEST(DropFile, DorinfoSpeedAloneIsTheSpeedAndOtherTextIsRefused) {
  for (const char* bare : {"57600", "2400"}) {
    const DropFileResult r = parse_drop_file(DropFormat::DorInfo, buffer({{4, "COM1"}, {5, bare}}), false);
    EXPECT_TRUE(r.dorinfo_speed_read) << bare;
    EXPECT_EQ(r.info.baud_text, trim(bare)) << bare;
  }
  // Leading digits are not enough: "57600,N" is refused, although "57600" alone and "19200
  // BAUD,N,8,1" are both read.
  for (const char* refused : {"", "fast", "57600,N"})
    EXPECT_FALSE(parse_drop_file(DropFormat::DorInfo, buffer({{4, "COM1"}, {5, refused}}), false)
                     .dorinfo_speed_read)
        << refused;
  // A local session never looks at the speed.
  EXPECT_TRUE(parse_drop_file(DropFormat::DorInfo, buffer({{4, "COM0"}, {5, "19200"}}), false)
                  .dorinfo_speed_read);
}

TEST(DropFile, ControlBytesInTheNameBecomeBlanks) {
  // The NUL is appended separately because a string built from a plain literal would end at it.
  DropFileResult r = parse_drop_file(
      DropFormat::DoorSys, buffer({{10, std::string("\x1b[2Jev\x07il\x7f", 10) + std::string(1, '\0') + "x"}}),
      false);
  // ESC, BEL, DEL and NUL each turn into a blank, then the ends are trimmed and the rest is
  // upper-cased. The blank from ESC vanishes at the front, BEL leaves one blank before "IL", and
  // DEL with NUL leaves two before "X".
  EXPECT_EQ(r.info.user_name, "[2JEV IL  X");
}

TEST(DropFile, HostileFilesDoNotBreakTheReader) {
  std::string binary;
  // 37 is odd, so the product runs through all 256 byte values before repeating, sixteen times in
  // 4096 bytes.
  for (int k = 0; k < 4096; ++k) binary += static_cast<char>((k * 37) & 0xFF);
  const std::string texts[] = {"", binary, std::string(100000, '9'), std::string(100000, 'x') + "\r\n\r\n"};
  for (const auto& text : texts) {
    std::vector<std::string> lines = split_lines(text);
    lines.insert(lines.begin(), std::string());
    for (auto f : {DropFormat::DoorSys, DropFormat::CallInfo, DropFormat::SfDoors, DropFormat::ChainTxt,
                   DropFormat::DorInfo, DropFormat::Door32}) {
      DropFileResult r = parse_drop_file(f, lines, true);
      // The cast matters where char is signed: a byte such as 0x80 would otherwise compare as
      // negative and fail, though just the values below 32 are ruled out here.
      for (char c : r.info.user_name) EXPECT_GE(static_cast<unsigned char>(c), 32);
    }
  }
  // A line of 100,000 digits saturates instead of wrapping.
  EXPECT_EQ(parse_drop_file(DropFormat::ChainTxt, buffer({{16, std::string(100000, '9')}}), false)
                .info.minutes_left,
            32767);
}

}  // namespace
}  // namespace rb
