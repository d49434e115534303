/*
 * Carries bytes between the door and a transport's read_some and write_some. Sent text is
 * converted to UTF-8 first and telnet-escaped second, then collects in out_ until a flush;
 * received data passes the telnet filter, then the key decoder, and queues in in_. Both directions
 * share the carrier flag: once lose() sets it, output is dropped, but input already queued can
 * still be read.
 */
#include "platform/link_buffer.h"

#include <chrono>
#include <utility>

#include "platform/signals.h"

namespace rb {

void BufferedLink::begin_open() {
  carrier_lost_ = false;
  no_port_ = false;
  telnet_ = false;
  stalled_since_ = -1;
  utf8_ = options_.utf8;
  out_.clear();
  in_.clear();
  filter_ = TelnetFilter();
  utf8_keys_ = Utf8Keys();
}

void BufferedLink::set_utf8(bool on) {
  // Only a real change resets the decoder, so repeating the current setting keeps its state.
  if (on != utf8_) utf8_keys_ = Utf8Keys();
  utf8_ = on;
}

void BufferedLink::serial_send(std::string_view bytes) {
  if (!open_ || no_port_ || carrier_lost_ || bytes.empty()) return;
  // Declared outside the branch because `bytes` is only a view and must not outlive the text it
  // points at.
  std::string converted;
  if (utf8_) {
    converted = cp437_stream_to_utf8(bytes);
    bytes = converted;
  }
  if (telnet_) {
    out_ += TelnetFilter::output(bytes);
  } else {
    out_.append(bytes);
  }
  if (out_.size() >= kFlushAt) flush();
}

bool BufferedLink::serial_data_waiting() {
  if (!open_ || no_port_) return false;
  if (in_.empty()) read_available();
  return !in_.empty();
}

// 0 means either nothing waiting or a received zero byte; serial_data_waiting tells them apart.
int BufferedLink::serial_read() {
  if (!open_ || no_port_) return 0;
  if (in_.empty()) read_available();
  if (in_.empty()) return 0;
  const uint8_t c = in_.front();
  in_.pop_front();
  return c;
}

bool BufferedLink::serial_carrier_lost() {
  if (!open_ || no_port_) return false;
  if (carrier_lost_) return true;
  if (hangup_received()) return lose();
  check_carrier();
  return carrier_lost_;
}

void BufferedLink::flush() {
  if (!open_ || no_port_) return;
  if (carrier_lost_) {
    out_.clear();
    return;
  }
  const size_t done = write_some(out_);
  if (carrier_lost_) return;  // lose() has dropped the rest
  out_.erase(0, done);
  // A peer that takes a little each time keeps resetting the stall clock, so the backlog has its
  // own limit.
  if (out_.size() > kGiveUpAt) lose();
}

bool BufferedLink::lose() {
  carrier_lost_ = true;
  out_.clear();
  return true;
}

bool BufferedLink::stalled_too_long() {
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // The first refused write starts the clock and made_progress clears it: refused at 100 s with
  // nothing taken since, the peer counts as gone at 160 s.
  if (stalled_since_ < 0) stalled_since_ = now;
  return now - stalled_since_ >= kStallLimit;
}

void BufferedLink::read_available() {
  if (carrier_lost_) return;
  // Four rounds at most, so a stream of bare telnet commands or signals cannot hold the door here.
  for (int round = 0; round < 4 && in_.empty(); ++round) {
    std::string data;
    const Read got = read_some(data);
    switch (got) {
      case Read::kData:
      case Read::kMore:
        take_in(std::move(data));
        // Telnet commands alone make no data: read on while there is more.
        if (!in_.empty() || got == Read::kData) return;
        continue;
      case Read::kInterrupted:
        continue;
      case Read::kNothing:
        return;
      case Read::kEnd:
        lose();
        return;
    }
  }
}

void BufferedLink::take_in(std::string data) {
  if (telnet_) {
    data = filter_.input(data);
    // Answers go out before anything the door sends later.
    out_ += filter_.take_answers();
    // This flush may lose the carrier; the data just read is still queued below.
    if (out_.size() >= kFlushAt) flush();
  }
  if (utf8_) data = utf8_keys_.feed(data);
  in_.insert(in_.end(), data.begin(), data.end());
}

}  // namespace rb
