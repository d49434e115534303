#pragma once
// What every form of the caller's link does the same around its own system
// calls: the output collected (as UTF-8 and with telnet's 255 doubled where
// the caller wants it) until the door next waits, the input queue filled
// through the telnet filter and the UTF-8 key decoder, and the carrier's
// bookkeeping. A form supplies only reading what is there, writing bytes,
// and looking at its line for a lost carrier.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/link.h"
#include "platform/telnet.h"

namespace rb {

class BufferedLink : public Link {
 public:
  void set_options(const LinkOptions& options) override { options_ = options; }
  void set_utf8(bool on) override;
  void serial_set_carrier_mode(int mode) override { carrier_mode_ = mode; }
  void serial_send(std::string_view bytes) override;
  bool serial_data_waiting() override;
  int serial_read() override;
  bool serial_carrier_lost() override;
  void flush() override;

 protected:
  // Output is written once this much has been collected, wait or no wait.
  static constexpr size_t kFlushAt = 64 * 1024;
  // One flush waits this long for a slow peer, then keeps the rest queued
  // for the next one, so the door keeps serving the sysop's keys meanwhile.
  static constexpr int kFlushWaitMs = 2000;
  // A peer that takes nothing for this long, or leaves this much untaken,
  // is gone.
  static constexpr double kStallLimit = 60.0;
  static constexpr size_t kGiveUpAt = 4 * 1024 * 1024;
  static constexpr size_t kReadChunk = 4096;

  // What one read from the line gave.
  enum class Read {
    kData,         // some bytes, all there were
    kMore,         // a full chunk: more may be waiting
    kNothing,      // nothing waiting
    kInterrupted,  // a signal came first: try again
    kEnd,          // the end of the stream or a failed read: the carrier is gone
  };

  // One read of what has arrived, without waiting, appended to `data`.
  virtual Read read_some(std::string& data) = 0;
  // Writes as much of `bytes` as the line takes now and says how much that
  // was; a line found gone calls lose() and returns.
  virtual size_t write_some(std::string_view bytes) = 0;
  // Looks at the line itself for a carrier gone (called once the shared
  // checks have found it still there).
  virtual void check_carrier() = 0;

  // Puts the shared state back as a new open finds it.
  void begin_open();
  // A telnet client stays in line mode, echoing, until the server offers
  // to echo and to do without go-ahead.
  void offer_telnet() { out_ += filter_.offer(); }
  // A socket a BBS hands down: the BBS has negotiated with the caller, and
  // anything the door offered would reach the caller as text.
  void telnet_agreed() { filter_.agreed(); }
  // Takes what has arrived, without waiting; the end of the stream or a
  // failed read is the carrier gone.
  void read_available();
  bool lose();
  // A write that took something: the peer is not stalled.
  void made_progress() { stalled_since_ = -1; }
  // A write that took nothing: true once the peer has taken nothing for
  // the stall limit (the carrier is then lost).
  bool stalled_too_long();

  LinkOptions options_;
  bool open_ = false;
  bool no_port_ = false;
  bool carrier_lost_ = false;
  bool telnet_ = false;
  bool utf8_ = false;
  int carrier_mode_ = 0;
  std::string out_;
  std::deque<uint8_t> in_;

 private:
  void take_in(std::string data);

  double stalled_since_ = -1;
  TelnetFilter filter_;
  Utf8Keys utf8_keys_;
};

}  // namespace rb
