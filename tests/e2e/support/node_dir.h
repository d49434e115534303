#pragma once
// A BBS node directory for one whole-process test: the screen library and
// help text of the build, a configuration, a drop file as a BBS writes it,
// and readers for what the door leaves behind.
#include <array>
#include <string>
#include <vector>

#include "records/records.h"

namespace e2e {

// The caller as the BBS describes them in its drop file.
struct CallerInfo {
  std::string first = "John";
  std::string last = "Smith";
  std::string alias = "Jsmith";
  int minutes = 45;
  std::string baud = "38400";
  bool ansi = true;
  bool rip = false;
  bool local = false;  // the drop file says the sysop is at the console
  int node = 1;
  // DOOR32.SYS: 0 local, 1 serial, 2 telnet socket; the descriptor number.
  int comm_type = 2;
  int handle = 3;

  std::string name() const { return first + " " + last; }
};

using ConfigLines = std::array<std::string, 14>;

// The drop files a BBS may write.
enum class DropFormat { DoorSys, CallInfo, SfDoors, DorInfo, ChainTxt, Door32 };

class NodeDir {
 public:
  NodeDir();
  ~NodeDir();
  NodeDir(const NodeDir&) = delete;
  NodeDir& operator=(const NodeDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // A working single-node configuration naming `drop_name` in this directory,
  // with logging on and the bulletins here.
  ConfigLines config(const std::string& drop_name = "DOOR.SYS") const;
  // RATLBONE.CFG from fourteen lines, each ended by CR LF.
  void write_config(const ConfigLines& lines) const;

  // Drop files, as a BBS writes them (CR LF lines). Each returns its name.
  std::string write_door_sys(const CallerInfo& c) const;
  std::string write_callinfo_bbs(const CallerInfo& c) const;
  std::string write_sfdoors_dat(const CallerInfo& c) const;
  std::string write_dorinfo_def(const CallerInfo& c, int n = 1) const;
  std::string write_chain_txt(const CallerInfo& c) const;
  std::string write_door32_sys(const CallerInfo& c) const;
  // The drop file of format `f` (DORINFO1.DEF for DorInfo).
  std::string write_drop(DropFormat f, const CallerInfo& c) const;
  // Any file, lines joined by CR LF.
  void write_lines(const std::string& name, const std::vector<std::string>& lines) const;

  void write_file(const std::string& name, const std::string& bytes) const;
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;

  // RATLBONE.DAT, record by record (a trailing partial record is reported
  // through dat_size()).
  std::vector<rb::PlayerRecord> players() const;
  size_t dat_size() const;
  // RATLBONE.LOG split into lines at CR LF.
  std::vector<std::string> log_lines() const;
  std::string error_log() const;

 private:
  std::string path_;
};

// A text's lines split at CR LF (a final line without one is kept).
std::vector<std::string> split_crlf(const std::string& text);

}  // namespace e2e
