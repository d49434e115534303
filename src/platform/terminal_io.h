#pragma once
// The system's side of the sysop's terminal, below the console: its raw mode,
// reading what the keyboard sent without waiting, writing a frame, its size.
// On POSIX a terminal (or pipes) on two descriptors; on Windows the console,
// in virtual-terminal mode, whose key events arrive as the sequences an
// xterm sends for them.
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace rb {

class TerminalIo {
 public:
  TerminalIo(int in_fd, int out_fd);
  ~TerminalIo();
  TerminalIo(const TerminalIo&) = delete;
  TerminalIo& operator=(const TerminalIo&) = delete;

  enum class Read { Nothing, Data, Ended };
  // Appends what has arrived, without waiting.
  Read read_some(std::string& out);
  enum class Write { Done, Stalled, Gone };
  // Writes all of `bytes`, waiting a little for a slow terminal.
  Write write_all(std::string_view bytes);
  std::optional<ConsoleSize> size() const;
  // Puts the keyboard back as it was found.
  void restore_mode();
  // What a wait watches for keys, or -1.
  int wait_fd() const { return in_fd_; }
  bool has_input() const { return in_fd_ >= 0; }
  bool has_output() const { return out_fd_ >= 0; }
  // Seconds on a clock that does not step.
  static double now();
  // Opens a terminal device by its path for the console (RATLBONE_CONSOLE),
  // without making it the door's controlling terminal; -1 when it cannot.
  static int open_device(const char* path);

 private:
  int in_fd_;
  int out_fd_;
  struct Saved;
  Saved* saved_ = nullptr;
};

}  // namespace rb
