#pragma once
// Runs the real door as a child process the way a BBS would: in a node
// directory, with the caller on pipes, a socket, an inherited socket or a pty,
// and optionally a second pty as the sysop's console. Output is pumped into
// Terminals with poll(); every wait is bounded and explains itself on failure.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/terminal.h"

namespace e2e {

enum class CallerLink {
  Pipes,            // stdin and stdout are pipes (LOCAL, SETUP, EDIT: the console is stdio)
  SocketStdio,      // one socket as stdin and stdout (the FOSSIL word)
  InheritedSocket,  // a socket left open across exec at `inherited_fd` (DOOR32.SYS)
  Pty,              // a pty as stdin and stdout, its controlling terminal
};

struct DoorOptions {
  std::string binary = RB_BINARY;
  std::vector<std::string> args;
  std::string dir;  // working directory (the node directory)
  CallerLink link = CallerLink::Pipes;
  int inherited_fd = 3;
  // A second pty as the sysop's console, named by RATLBONE_CONSOLE. With an
  // inherited socket it is also the door's stdin and stdout, as when a BBS
  // runs the door in the sysop's terminal.
  bool console = false;
  // Extra NAME=VALUE entries; RATLBONE_* from the test's own environment are
  // never passed on.
  std::vector<std::string> env;
  // Telnet commands are taken out of the caller's stream before the terminal
  // sees it (the door speaks telnet on a socket it was handed).
  bool telnet_caller = false;
  // The caller's socket is a real TCP connection on loopback rather than a
  // socketpair.
  bool tcp = false;
  // The caller's terminal answers the door's queries (cursor position
  // reports) as a real one does, through the link.
  bool answer_queries = false;
  // Rows of the caller's terminal: 25 for the local console on pipes, 24 for
  // a remote caller.
  int caller_rows = 0;
  // Columns of the caller's terminal (and of a caller's pty): 80 unless set.
  int caller_cols = 0;
  // How the caller's stream is read: by default UTF-8 for pipes (the local
  // console) and code page 437 otherwise; a pty that is the console is UTF-8.
  std::optional<Terminal::Input> screen_input;
  // wait_exit presses a key once a closing screen is up, as a caller who has
  // read it would; off for a test of the closing pause itself.
  bool key_at_close = true;
};

// One of the door's closing screens is up: its goodbye, the time-up box, the
// sysop's F10, the error report, a start-up error screen, the line for a
// board not set up. The door holds each a few seconds for the caller to read
// (a key ends the wait).
bool shows_closing_screen(const Terminal& t);

// The door on the FOSSIL word in `dir`: the caller on one socket as its
// standard input and output, the sysop's console on a pty of its own.
DoorOptions fossil_with_console(const std::string& dir);

// The environment that runs the clock as `setting` says (libfaketime's FAKETIME:
// "@2025-03-14 23:40:00" starts there, " x200" runs two hundred times fast).
std::vector<std::string> faketime_env(const std::string& setting);
// Path of libfaketime, or "" when it is not installed.
std::string faketime_library();

class Door {
 public:
  explicit Door(DoorOptions options);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // What the caller sees (for Pipes: the local console on stdio).
  Terminal& screen() { return *screen_; }
  // The sysop's console when `console` was asked for.
  Terminal& console() { return *console_; }
  bool has_console() const { return console_ != nullptr; }
  // Every byte the caller has received, as sent.
  const std::string& raw() const { return raw_; }
  const std::string& console_raw() const { return console_raw_; }
  const std::string& stderr_text() const { return err_; }
  pid_t pid() const { return pid_; }

  // Sends keys as the caller (or, for Pipes, as the sysop at the console).
  // Output keeps being pumped while the door is slow to read.
  ::testing::AssertionResult send(std::string_view keys, double timeout = 10);
  // Keys at the sysop's console pty.
  ::testing::AssertionResult console_send(std::string_view keys, double timeout = 5);

  // Pumps output until `done` holds, the door exits or the time runs out.
  ::testing::AssertionResult wait_for(const std::function<bool()>& done, double timeout = 5,
                                      std::string_view what = "condition");
  ::testing::AssertionResult wait_for_text(std::string_view text, double timeout = 5);
  ::testing::AssertionResult wait_for_console_text(std::string_view text, double timeout = 5);
  // Until the caller's stream holds `bytes` after byte `from`.
  ::testing::AssertionResult wait_for_raw(std::string_view bytes, size_t from = 0, double timeout = 5);
  // Reads whatever is waiting without blocking.
  void pump();
  // Pumps until the caller's stream has been still for `quiet` seconds: a
  // screen the door drew in one write may reach the terminal in pieces, and
  // text of the screen before it that the new one did not redraw can match
  // a wait before the rest has come.
  ::testing::AssertionResult settle(double quiet = 0.3, double timeout = 5);

  // The caller goes away: every caller-side descriptor is closed.
  void hang_up();
  // Exit status (or 128 + signal), or -1 (and a test failure) on time-out.
  int wait_exit(double timeout = 5);
  bool exited() const { return exited_; }

  // Both screens, the exit state and the door's standard error.
  std::string dump() const;

 private:
  void start();
  // One poll round over every open descriptor; false when nothing is open.
  bool pump_once(int timeout_ms, int extra_fd = -1, short extra_events = 0, bool* extra_ready = nullptr);
  void on_caller_bytes(std::string_view b);
  void send_answers();
  void reap();
  void drain();
  static void close_fd(int& fd);

  DoorOptions opt_;
  std::unique_ptr<Terminal> screen_;
  std::unique_ptr<Terminal> console_;
  std::string raw_;
  std::string console_raw_;
  std::string err_;
  std::string telnet_pending_;
  size_t answered_ = 0;  // of the terminal's answers, those sent back
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool exited_ = false;
  int status_ = -1;
  int caller_in_ = -1;   // we write keys here
  int caller_out_ = -1;  // we read the caller's output here (its own descriptor)
  int err_fd_ = -1;
  int con_master_ = -1;
  int con_slave_ = -1;   // held so the console pty stays up between opens
  std::string con_path_;
};

}  // namespace e2e
