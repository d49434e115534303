#pragma once
// Carries a call between the caller's connection and the door when the
// door cannot be handed the connection itself: what the caller sends goes
// through a filter first (rlogin's window size reports are not keys), what
// the door sends goes out as it is. The door gets one end of a socket pair
// as its DOOR32.SYS handle; the relay runs on a thread of the host while
// the host waits for the door.
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace rb::host {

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
  // Starts carrying bytes.
  void start();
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
};

}  // namespace rb::host
