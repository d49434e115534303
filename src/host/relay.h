#pragma once
// Carries a call between the caller's connection and the door when the
// door cannot be handed the connection itself: what the caller sends goes
// through a filter first (rlogin's window size reports are not keys), what
// the door sends goes out as it is. The door gets one end of a socket pair
// as its DOOR32.SYS handle; the relay runs on a thread of the host while
// the host waits for the door.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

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
  // The caller must type a key within `ms` of the start (the door's first
  // screen waits for one), or the door's line ends as on a hang-up, so a
  // caller who signed in and walked away does not keep a node for the
  // door's own five minutes. `telnet`: the caller's bytes are telnet.
  void want_key_within(int ms, bool telnet);
  // Starts carrying bytes.
  void start();
  // No key came in time: the relay ended the door's line.
  bool no_key() const { return no_key_; }
  // The door has ended: the host lets go of the door's end, the relay
  // sends what the door left and stops.
  void finish();

 private:
  void run();
  int in_;
  int out_;
  Filter filter_;
  std::string to_door_;
  int door_fd_ = -1;
  int mine_ = -1;
  std::thread thread_;
  int key_ms_ = -1;
  KeyWatch keys_{false};
  bool no_key_ = false;
};

}  // namespace rb::host
