/*
 * Sends pending output to both sides, then sleeps until input arrives, the time runs out or a
 * half-read key falls due.
 */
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
    const bool caller = !d.local_mode && d.port_open;
    // Bytes already read into caller_keys no longer make the descriptor readable, so polling alone
    // would sleep past them.
    if (caller && (caller_keys.has_key() || link.serial_data_waiting())) return;
    if (console.input_fd() >= 0) fds.push_back({console.input_fd(), POLLIN, 0});
    if (!d.local_mode && d.port_open && link.poll_fd() >= 0)
      fds.push_back({link.poll_fd(), POLLIN, 0});
    double pending = console.pending_deadline();
    // Negative means nothing pending; with 0.05 pending, a 2-second wait shrinks to 0.05.
    if (pending >= 0 && pending < seconds) seconds = pending;
    // A caller's lone ESC is decided when its pause is over.
    const double caller_pending = caller ? caller_keys.time_left(clock.steady()) : -1;
    if (caller_pending >= 0 && caller_pending < seconds) seconds = caller_pending;
  }
  clock.wait(fds, seconds);
}

}  // namespace rb
