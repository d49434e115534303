#pragma once
// The caller's link: the serial component's operations. Behind them sits one
// of the transports: standard input/output (the FOSSIL word: the BBS owns the
// connection), a serial device (the UART path), or a descriptor handed over
// by DOOR32.SYS (a socket or a serial line). A DOOR32.SYS socket, and
// standard input/output with the TELNET word, are spoken to in telnet; on a
// socket the BBS hands down the BBS has negotiated already, so the door
// offers nothing of its own there.
// Output is collected and written when the door next waits or reads.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rb {

// What the start-up loader knows beyond the port number, set before opening.
struct LinkOptions {
  std::string device_path;  // a com_port beginning with "/": that device
  int inherited_fd = -1;    // DOOR32.SYS handle
  int inherited_type = 0;   // DOOR32.SYS comm type: 1 serial, 2 telnet socket
  bool utf8 = false;        // the caller's terminal is UTF-8 (see Link::set_utf8)
  bool telnet = false;      // standard input/output is a telnet connection
  int stdin_fd = 0;         // FOSSIL transport descriptors
  int stdout_fd = 1;
};

class Link {
 public:
  static constexpr int kFossilAnswer = 0x1954;

  virtual ~Link() = default;
  // Opens the port. `irq_or_answer` holds the interrupt number for the UART
  // path, and receives the FOSSIL answer (0x1954 when present) otherwise.
  // Returns false when the port cannot be opened (the caller reports it).
  virtual void serial_open(int port, int16_t& irq_or_answer, int data_bits, int parity,
                           int32_t speed, int flow, int fossil) = 0;
  virtual void serial_set_carrier_mode(int mode) = 0;
  virtual void serial_send(std::string_view bytes) = 0;
  virtual bool serial_data_waiting() = 0;
  virtual int serial_read() = 0;
  virtual bool serial_carrier_lost() = 0;
  virtual void serial_close() = 0;

  // Whether a handle a BBS names (DOOR32.SYS line 2) is open in this
  // process, so that the door can be handed the caller's line on it.
  virtual bool handle_open(int handle) const = 0;

  // Writes what serial_send collected. Called before every wait.
  virtual void flush() = 0;
  // Descriptor to poll for received bytes, or -1.
  virtual int poll_fd() const = 0;
  virtual void set_options(const LinkOptions& options) = 0;
  // Switches the caller's character set on an open link: on, CP437 output
  // goes out as UTF-8 and the caller's UTF-8 comes in as CP437; off, bytes
  // pass as they are (telnet's 255 doubling apart). A link that carries no
  // caller's terminal ignores it.
  virtual void set_utf8(bool /*on*/) {}
};

// The real link, choosing its transport at serial_open. See link.cpp.
std::unique_ptr<Link> make_system_link();
// The serial device for a port: `device_path` when given, else ports 1-4 and
// the base addresses 3F8h, 2F8h, 3E8h, 2E8h as /dev/ttyS0..3; "" for none.
std::string serial_device_path(int port, const std::string& device_path);

// Records every byte sent and plays back scripted input and a carrier loss.
class FakeLink : public Link {
 public:
  void serial_open(int port, int16_t& irq_or_answer, int, int, int32_t, int, int fossil) override;
  void serial_set_carrier_mode(int mode) override { carrier_mode = mode; }
  void serial_send(std::string_view bytes) override;
  bool serial_data_waiting() override;
  int serial_read() override;
  bool serial_carrier_lost() override { return carrier_lost; }
  void serial_close() override { open = false; ++closes; }
  void flush() override {
    ++flushes;
    type(type_on_flush);  // the caller answers what the door has just sent
    type_on_flush.clear();
  }
  int poll_fd() const override { return -1; }
  bool handle_open(int handle) const override { return handle >= 0 && handles_open; }
  void set_options(const LinkOptions& o) override { options = o; }
  void set_utf8(bool on) override {
    options.utf8 = on;
    utf8_switches.push_back(on);
  }

  // Caller input queued for reading.
  void type(std::string_view keys) { for (char c : keys) input.push_back(static_cast<uint8_t>(c)); }
  // Everything sent since the last take().
  std::string take() { std::string s; s.swap(sent); return s; }

  std::string sent;
  std::deque<uint8_t> input;
  bool carrier_lost = false;
  bool drop_when_drained = false;  // carrier goes once the input is read
  int fossil_answer = kFossilAnswer;
  bool handles_open = true;  // every handle >= 0 counts as open
  std::string type_on_flush;  // typed once the door next sends what it has
  bool open = false;
  int opened_port = -1;
  int carrier_mode = 0;
  int sends = 0;
  int flushes = 0;
  int closes = 0;
  LinkOptions options;
  std::vector<bool> utf8_switches;  // every set_utf8 call, in order
};

}  // namespace rb
