#pragma once
// Carries a call between the caller's connection and the door: what the
// caller sends goes through a filter first (rlogin's window size reports
// are not keys), what the door sends goes out as it is. The door gets one
// end of a socket pair as its DOOR32.SYS handle; the host carries the call
// on its one thread while the door runs, and learns of the door's end from
// the line and a pidfd (no thread of its own: a crowd of calls is counted
// in processes, and each thread is one more).
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rb::host {

// Tells a key the caller typed from what their terminal and telnet client
// send on their own: telnet commands and escape sequences (the answers to
// the door's cursor position queries) are not keys.
class KeyWatch {
 public:
  explicit KeyWatch(bool telnet) : telnet_(telnet) {}
  // True once a key has come, in these bytes or before.
  bool feed(std::string_view bytes);
  bool seen() const { return seen_; }

 private:
  enum class St : uint8_t { Data, Iac, IacOpt, Sb, SbIac, Esc, Csi };
  bool telnet_;
  bool seen_ = false;
  St st_ = St::Data;
};

class Relay {
 public:
  using Filter = std::function<std::string(std::string_view)>;
  // `in_fd`/`out_fd`: the caller's connection; `first` what the caller sent
  // before the relay began (it goes through `filter` too).
  Relay(int in_fd, int out_fd, Filter filter, std::string first);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // The door's end, to hand over; -1 when no socket pair could be made.
  int door_fd() const { return door_fd_; }
  // The caller must type a key within `ms` of the door's first output (its
  // first screen waits for one), or the door's line ends as on a hang-up, so a
  // caller who signed in and walked away does not keep a node for the
  // door's own five minutes. `telnet`: the caller's bytes are telnet.
  void want_key_within(int ms, bool telnet);
  // Carries bytes until the door (the process `door`, started with the
  // door's end; -1 for none) has ended and what it sent has gone on. The
  // host's copy of the door's end is let go first, so the door's end
  // closes with the door. A hang-up or SIGTERM to the host is passed on to
  // the door as a hang-up. Returns the door's exit status as wait_door()
  // does (-1 for no process).
  int carry(pid_t door);
  // No key came in time: the relay ended the door's line.
  bool no_key() const { return no_key_; }

 private:
  // Carries the bytes until the door ends; true when a hang-up to the
  // host was passed on to the door meanwhile.
  bool run(pid_t door);
  int in_;
  int out_;
  Filter filter_;
  std::string to_door_;
  int door_fd_ = -1;
  int mine_ = -1;
  int key_ms_ = -1;
  KeyWatch keys_{false};
  bool no_key_ = false;
};

}  // namespace rb::host
