/*
 * Sends a cursor position request before and after one two-byte character, gathers the answers
 * until there is a verdict, the carrier is lost or the time is up, then sets the session and the
 * link from the two reported positions.
 */
#include "door/charset_probe.h"

#include <cmath>
#include <vector>

namespace rb {

namespace {

// Every cursor position report (ESC [ row ; col R) in `text`, in order.
std::vector<std::pair<int, int>> position_reports(std::string_view text) {
  std::vector<std::pair<int, int>> out;
  size_t i = 0;
  while ((i = text.find("\x1b[", i)) != std::string_view::npos) {
    i += 2;
    int n[2] = {0, 0};
    int k = 0;
    size_t j = i;
    bool digits = false;
    for (; j < text.size() && j - i < 12; ++j) {
      const char c = text[j];
      if (c >= '0' && c <= '9') {
        n[k] = n[k] * 10 + (c - '0');
        digits = true;
      } else if (c == ';' && k == 0 && digits) {
        // Each number needs a digit of its own: after ESC [, neither 5R nor ;5R passes as a
        // report.
        k = 1;
        digits = false;
      } else {
        break;
      }
    }
    // A report cut off at the end of the text is not counted; choose_charset has the whole text
    // read again when more bytes have come.
    if (j < text.size() && text[j] == 'R' && k == 1 && digits) out.emplace_back(n[0], n[1]);
  }
  return out;
}

}  // namespace

std::string_view charset_probe_query() { return "\r\x1b[6n\xc2\xa2\x1b[6n"; }

std::string_view charset_probe_cleanup() { return "\r            \r"; }

std::optional<bool> judge_position_reports(std::string_view answers) {
  const auto r = position_reports(answers);
  if (r.size() < 2) return std::nullopt;
  // Reports 5;1 and 5;2 give true, 5;1 and 5;3 false; a change of row is false as well.
  return r[1].first == r[0].first && r[1].second == r[0].second + 1;
}

void choose_charset(Session& s) {
  // The test character must reach the terminal as the two bytes it is.
  s.link.set_utf8(false);
  s.link.serial_send(charset_probe_query());
  const double start = s.clock.steady();
  std::string answers;
  std::optional<bool> utf8;
  for (;;) {
    while (s.link.serial_data_waiting()) answers += static_cast<char>(s.link.serial_read());
    utf8 = judge_position_reports(answers);
    if (utf8 || s.link.serial_carrier_lost()) break;
    const double waited = s.clock.steady() - start;
    if (waited >= kProbeSeconds) break;
    s.present();
    std::vector<pollfd> fds;
    if (s.link.poll_fd() >= 0) fds.push_back({s.link.poll_fd(), POLLIN, 0});
    s.clock.wait(fds, kProbeSeconds - waited);
  }
  s.link.serial_send(charset_probe_cleanup());
  s.utf8_caller = utf8.value_or(s.utf8_caller);
  s.link.set_utf8(s.utf8_caller);
}

}  // namespace rb
