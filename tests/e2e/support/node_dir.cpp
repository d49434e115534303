/*
 * Builds a temporary directory holding what a BBS would hand the door, then reads back what the
 * door leaves in it. The constructor creates the directory and copies the assets in; the
 * destructor deletes it, so the object has to outlive any process working there. Each drop-file
 * writer turns a CallerInfo into a list of lines whose position is their meaning, and sends it
 * through write_lines() and write_file() to the disk. The readers look at the disk again on each
 * call, so their results depend on when the door has finished writing. The only state is the path,
 * fixed at construction.
 */
#include "e2e/support/node_dir.h"

#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char matters: toupper() is undefined for negative values, which bytes above
// 127 become where char is signed.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The speed codes of CALLINFO.BBS.
std::string callinfo_speed(const CallerInfo& c) {
  // Local wins over the rate: a local caller whose baud is still "38400" gets "5", not "6".
  if (c.local) return "5";
  // The index in this array is the code written to the file, so the order must not change: "9600"
  // sits at index 3 and yields "3".
  static const char* codes[] = {"2400", "300", "1200", "9600", "19200", "LOCAL", "38400", "57400"};
  for (int i = 0; i < 8; ++i)
    if (c.baud == codes[i]) return std::to_string(i);
  // A rate not in the table, such as "115200", gets the code of 38400.
  return "6";
}

}  // namespace

// "a\r\nb" gives "a" and "b"; "a\r\n" gives just "a", with no empty entry after the last ending;
// an empty text gives no lines. Blank lines in the middle are kept, and a lone CR or LF stays
// inside its line.
std::vector<std::string> split_crlf(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t e = text.find("\r\n", start);
    if (e == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, e - start));
    start = e + 2;
  }
  return out;
}

NodeDir::NodeDir() {
  const char* tmp = getenv("TMPDIR");
  // mkdtemp() replaces the six X's in place, so the template is a writable string and path_ is
  // taken from it only after the call. An empty TMPDIR counts as unset.
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/rb-e2e-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
  for (const char* f : {"RATLBONE.SLB", "RATLBONE.HPS"}) {
    fs::path src = fs::path(RB_ASSET_DIR) / f;
    // An asset missing from the build is skipped without an error, so the directory may lack it.
    if (fs::exists(src)) fs::copy_file(src, fs::path(path_) / f);
  }
}

NodeDir::~NodeDir() {
  // A failed test keeps its node directory when asked to, for a look inside.
  const char* keep = getenv("RB_E2E_KEEP");
  // GoogleTest returns null here when no test is running, hence the check on info. Failed()
  // reflects failures recorded so far, so the object should be destroyed while its test is still
  // current.
  auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (keep && *keep && info && info->result()->Failed()) {
    std::fprintf(stderr, "node directory kept: %s\n", path_.c_str());
    return;
  }
  // The error_code overload reports a failed removal without a filesystem exception, which would
  // end the process if it left a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Position is meaning here too: a test can replace one entry by index before write_config(). Index
// 4 is the drop file's name, and MacroValues::for_config() reads indexes 2, 3, 9 and 10. The
// directory entry needs the "/" added because path_ has none at its end.
ConfigLines NodeDir::config(const std::string& drop_name) const {
  return {"1",
          "N",
          "The Rusty Anchor BBS",
          "Sam Sysop",
          drop_name,
          path_ + "/",
          "LOG",
          path_ + "/SCORES.ASC",
          path_ + "/SCORES.ANS",
          "Wildcat",
          "Dedicated to every night owl",
          "5",
          "0",
          "31"};
}

void NodeDir::write_config(const ConfigLines& lines) const {
  write_lines("RATLBONE.CFG", std::vector<std::string>(lines.begin(), lines.end()));
}

std::string NodeDir::write_drop(DropFormat f, const CallerInfo& c) const {
  switch (f) {
    case DropFormat::DoorSys: return write_door_sys(c);
    case DropFormat::CallInfo: return write_callinfo_bbs(c);
    case DropFormat::SfDoors: return write_sfdoors_dat(c);
    case DropFormat::DorInfo: return write_dorinfo_def(c);
    case DropFormat::ChainTxt: return write_chain_txt(c);
    case DropFormat::Door32: return write_door32_sys(c);
  }
  // Reached only for a value outside the enumerators. With no default case, compilers can warn
  // when a new format is left out of the switch.
  return {};
}

// The last line gets its CR LF as well, and an empty string becomes a bare CR LF, so blank fields
// still hold their place in a drop file.
void NodeDir::write_lines(const std::string& name, const std::vector<std::string>& lines) const {
  std::string s;
  for (auto& l : lines) s += l + "\r\n";
  write_file(name, s);
}

// Binary mode keeps the bytes exactly as given, and an existing file is replaced. The single check
// after the write also catches a failed open, since the stream then stays in its failed state.
void NodeDir::write_file(const std::string& name, const std::string& bytes) const {
  std::ofstream o(file(name), std::ios::binary | std::ios::trunc);
  o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!o) throw std::runtime_error("cannot write " + file(name));
}

// A missing file reads as an empty string, just like an empty one; use exists() to tell them
// apart.
std::string NodeDir::read_file(const std::string& name) const {
  std::ifstream i(file(name), std::ios::binary);
  std::ostringstream s;
  s << i.rdbuf();
  return s.str();
}

bool NodeDir::exists(const std::string& name) const { return fs::exists(file(name)); }

std::string NodeDir::write_door_sys(const CallerInfo& c) const {
  std::vector<std::string> l = {
      c.local ? "COM0:" : "COM1:",  // 1 port
      c.local ? "0" : c.baud,       // 2 speed
      "8",                          // 3 data bits
      std::to_string(c.node),       // 4 node
      "38400",                      // 5 locked rate
      "Y", "N", "Y", "Y",           // 6-9 screen, printer, page bell, alarm
      c.name(),                     // 10 name
      "Harbour Town, ME",           // 11 calling from
      "207-555-0100", "207-555-0199", "",  // 12-14 phones, password
      "30",                         // 15 security
      "112",                        // 16 times on
      "01-14-1995",                 // 17 last call
      std::to_string(c.minutes * 60),  // 18 seconds left
      std::to_string(c.minutes),    // 19 minutes left
      c.rip ? "RIP" : (c.ansi ? "GR" : "NG"),  // 20 graphics
      "23", "Y", "1,2,3", "1", "12-31-1999", "17", "Z",  // 21-27
      "3", "42", "0", "9999", "03-04-1961",  // 28-32
      "C:\\BBS\\MAIN\\", "C:\\BBS\\GEN\\",   // 33-34
      "Sam Sysop",                  // 35 sysop
      c.alias,                      // 36 alias
      "00:05", "Y", "N", "Y", "7", "0", "01-14-1995",  // 37-43
      "20:15", "19:02", "99", "0", "120", "4711",  // 44-49
      "Likes dice", "3", "12"};     // 50-52
  write_lines("DOOR.SYS", l);
  return "DOOR.SYS";
}

std::string NodeDir::write_callinfo_bbs(const CallerInfo& c) const {
  std::vector<std::string> l(31);
  l[0] = upper(c.name());        // 1 name
  l[1] = callinfo_speed(c);      // 2 speed code
  l[2] = "HARBOUR TOWN, ME";     // 3 city
  l[3] = "30";                   // 4 security
  l[4] = std::to_string(c.minutes);  // 5 minutes left
  l[5] = c.ansi ? "COLOR" : "MONO";  // 6 display
  l[6] = "SECRET";               // 7 password
  l[7] = "17";                   // 8 record
  l[8] = "3";                    // 9 minutes used
  l[9] = "20:12";                // 10 time in
  l[10] = "01-15-95";            // 11 date in
  for (int i = 11; i < 27; ++i) l[static_cast<size_t>(i)] = "0";
  l[27] = c.local ? "LOCAL" : "REMOTE";  // 28
  l[28] = "COM1";
  l[29] = "01-14-95";
  l[30] = "19:02";
  write_lines("CALLINFO.BBS", l);
  return "CALLINFO.BBS";
}

// The alias, node and rip fields have no place in this format, so a test that varies them sees no
// change here.
std::string NodeDir::write_sfdoors_dat(const CallerInfo& c) const {
  std::vector<std::string> l = {
      "17",                               // 1 user number
      upper(c.name()),                    // 2 name
      "SECRET",                           // 3 password
      upper(c.first),                     // 4 first name
      c.local ? "0" : c.baud,             // 5 speed
      c.local ? "0" : "1",                // 6 port
      std::to_string(c.minutes),          // 7 minutes left
      "72000",                            // 8 seconds since midnight
      "C:\\BBS\\",                        // 9 path
      c.ansi ? "TRUE" : "FALSE",          // 10 ANSI
      "30", "0", "0", "0", "0", "0",      // 11-16
      "FALSE", "TRUE", "0", "0"};         // 17-20
  write_lines("SFDOORS.DAT", l);
  return "SFDOORS.DAT";
}

// The number n goes only into the file name; the contents are the same for any n. First and last
// names are separate lines, and the speed line reads "38400 BAUD,N,8,1", or "0 BAUD,N,8,1" for a
// local caller.
std::string NodeDir::write_dorinfo_def(const CallerInfo& c, int n) const {
  std::vector<std::string> l = {
      "THE RUSTY ANCHOR BBS",             // 1
      "SAM", "SYSOP",                     // 2-3
      c.local ? "COM0" : "COM1",          // 4 port
      (c.local ? std::string("0") : c.baud) + " BAUD,N,8,1",  // 5 speed
      "0",                                // 6
      upper(c.first), upper(c.last),      // 7-8
      "HARBOUR TOWN, ME",                 // 9
      c.ansi ? "1" : "0",                 // 10 graphics
      "30",                               // 11 security
      std::to_string(c.minutes),          // 12 minutes left
      "-1"};                              // 13
  std::string name = "DORINFO" + std::to_string(n) + ".DEF";
  write_lines(name, l);
  return name;
}

std::string NodeDir::write_chain_txt(const CallerInfo& c) const {
  std::vector<std::string> l = {
      "17",                               // 1 user number
      c.alias,                            // 2 alias
      c.name(),                           // 3 real name
      "", "34", "M", "1200",              // 4-7
      "01/14/95", "80", "25", "30",       // 8-11
      "0", "0",                           // 12-13 co-sysop, sysop
      c.ansi ? "1" : "0",                 // 14 ANSI
      c.local ? "0" : "1",                // 15 remote
      std::to_string(c.minutes * 60),     // 16 seconds left
      "C:\\BBS\\GFILES\\", "C:\\BBS\\DATA\\", "050195.LOG",  // 17-19
      c.local ? "KB" : c.baud,            // 20 speed
      "1",                                // 21 port
      "The Rusty Anchor BBS", "Sam Sysop",  // 22-23
      "72000", "180", "0", "0", "0", "0", "0", "8N1"};  // 24-31
  write_lines("CHAIN.TXT", l);
  return "CHAIN.TXT";
}

// The comm type and handle are written as given, not derived from local, which changes only the
// speed line. A test of a local session has to set comm_type to 0 itself.
std::string NodeDir::write_door32_sys(const CallerInfo& c) const {
  std::vector<std::string> l = {
      std::to_string(c.comm_type),        // 1 comm type
      std::to_string(c.handle),           // 2 handle
      c.local ? "0" : c.baud,             // 3 speed
      "Rusty Anchor 2.1",                 // 4 BBS software
      "17",                               // 5 user record
      c.name(),                           // 6 real name
      c.alias,                            // 7 alias
      "30",                               // 8 security level
      std::to_string(c.minutes),          // 9 minutes left
      c.ansi ? "1" : "0",                 // 10 emulation
      std::to_string(c.node)};            // 11 node
  write_lines("DOOR32.SYS", l);
  return "DOOR32.SYS";
}

// Any error, a missing file included, gives 0. A size that is not a multiple of kPlayerRecordSize
// means a partial record at the end.
size_t NodeDir::dat_size() const {
  std::error_code ec;
  auto n = fs::file_size(file("RATLBONE.DAT"), ec);
  return ec ? 0 : static_cast<size_t>(n);
}

std::vector<rb::PlayerRecord> NodeDir::players() const {
  std::string b = read_file("RATLBONE.DAT");
  std::vector<rb::PlayerRecord> out;
  // The bound is checked for a whole record, so decode() always receives full length: a file of
  // two and a half records yields two.
  for (size_t off = 0; off + rb::kPlayerRecordSize <= b.size(); off += rb::kPlayerRecordSize)
    out.push_back(rb::PlayerRecord::decode(std::string_view(b).substr(off, rb::kPlayerRecordSize)));
  return out;
}

// A log that was never created yields no lines.
std::vector<std::string> NodeDir::log_lines() const { return split_crlf(read_file("RATLBONE.LOG")); }

std::string NodeDir::error_log() const { return read_file("RATLBONE.ERR"); }

}  // namespace e2e
