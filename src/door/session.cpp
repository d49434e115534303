#include "door/session.h"

#include <vector>

namespace rb {

void Session::present() {
  console.present(screen);
  link.flush();
}

void Session::wait(double seconds, bool for_keys) {
  present();
  std::vector<pollfd> fds;
  if (for_keys) {
    if (console.key_waiting()) return;
    if (!d.local_mode && d.port_open && link.serial_data_waiting()) return;
    if (console.input_fd() >= 0) fds.push_back({console.input_fd(), POLLIN, 0});
    if (!d.local_mode && d.port_open && link.poll_fd() >= 0)
      fds.push_back({link.poll_fd(), POLLIN, 0});
    double pending = console.pending_deadline();
    if (pending >= 0 && pending < seconds) seconds = pending;
  }
  clock.wait(fds, seconds);
}

}  // namespace rb
