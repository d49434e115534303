/*
 * An in-memory serial link: reads drain the input queue and sends pile up in one string.
 */
#include "platform/link.h"

namespace rb {

void FakeLink::serial_open(int port, int16_t& irq_or_answer, int, int, int32_t, int, int fossil) {
  opened_port = port;
  if (fossil) irq_or_answer = static_cast<int16_t>(fossil_answer);
  open = true;
}

void FakeLink::serial_send(std::string_view bytes) {
  if (bytes.empty()) return;
  ++sends;
  sent.append(bytes);
}

bool FakeLink::serial_data_waiting() {
  // Carrier is lost at a poll that finds input empty, not at the read that drained it.
  if (input.empty() && drop_when_drained) carrier_lost = true;
  return !input.empty();
}

int FakeLink::serial_read() {
  if (input.empty()) return 0;
  int c = input.front();
  input.pop_front();
  return c;
}

}  // namespace rb
