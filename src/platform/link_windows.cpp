// The caller's link on Windows. A Windows BBS hands the door its caller as a
// Winsock SOCKET inherited from the BBS, named by DOOR32.SYS with comm type
// 2; the door speaks telnet on it as on Linux. A handle that is no socket in
// the door (a serial port, comm type 1, or a socket whose inheritance left
// only a stream handle) is read and written as a stream (StreamLine), with
// telnet still spoken for comm type 2. Comm type 0 (or port 0) is a
// local session: nothing is sent and the carrier stays. Standard input and
// output are no Windows BBS's way of passing a caller: the FOSSIL word finds
// no driver there, and the door says so as it does without one.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/link.h"
#include "platform/signals.h"
#include "platform/stream_line_windows.h"
#include "platform/telnet.h"

namespace rb {

std::string serial_device_path(int port, const std::string& device_path) {
  if (!device_path.empty()) return device_path;
  if (port >= 1 && port <= 4) return "COM" + std::to_string(port);
  switch (port) {
    case 1016: return "COM1";  // 3F8h
    case 760: return "COM2";   // 2F8h
    case 1000: return "COM3";  // 3E8h
    case 744: return "COM4";   // 2E8h
    default: return {};
  }
}

namespace {

// The same bounds as on Linux: written once this much is collected, one flush
// waits this long for a slow peer, a peer that takes nothing for a minute or
// leaves 4 MB untaken is gone.
constexpr size_t kFlushAt = 64 * 1024;
constexpr int kFlushWaitMs = 2000;
constexpr double kStallLimit = 60.0;
constexpr size_t kGiveUpAt = 4 * 1024 * 1024;
constexpr int kReadChunk = 4096;

double monotonic_now() {
  LARGE_INTEGER f{}, n{};
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&n);
  return static_cast<double>(n.QuadPart) / static_cast<double>(f.QuadPart);
}

bool is_socket(SOCKET s) {
  int type = 0;
  int len = sizeof type;
  return getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0;
}

class WindowsLink : public Link {
 public:
  WindowsLink() {
    WSADATA w;
    started_ = WSAStartup(MAKEWORD(2, 2), &w) == 0;
  }
  ~WindowsLink() override {
    if (open_) serial_close();
    if (started_) WSACleanup();
  }

  void set_options(const LinkOptions& options) override { options_ = options; }

  void serial_open(int port, int16_t& irq_or_answer, int, int, int32_t, int, int fossil) override {
    if (open_) serial_close();
    carrier_lost_ = false;
    no_port_ = false;
    stalled_since_ = -1;
    utf8_ = options_.utf8;
    out_.clear();
    in_.clear();
    filter_ = TelnetFilter();
    utf8_keys_ = Utf8Keys();
    telnet_ = false;
    if (fossil) {
      irq_or_answer = 0;
      return;
    }
    if (options_.inherited_fd >= 0) {
      const SOCKET s = static_cast<SOCKET>(options_.inherited_fd);
      const HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(options_.inherited_fd));
      telnet_ = options_.inherited_type == 2;
      if (telnet_ && is_socket(s)) {
        sock_ = s;
        u_long nonblocking = 1;
        ioctlsocket(sock_, FIONBIO, &nonblocking);
      } else if (StreamLine::usable(h)) {
        stream_ = std::make_unique<StreamLine>(h);
      } else {
        throw RuntimeError(kDeviceIO, "handle " + std::to_string(options_.inherited_fd) + ": not open");
      }
      open_ = true;
      if (telnet_) out_ += filter_.offer();
      return;
    }
    if (port == 0 && options_.device_path.empty()) {
      no_port_ = true;
      open_ = true;
      return;
    }
    throw RuntimeError(kDeviceIO, serial_device_path(port, options_.device_path) +
                                      ": serial lines are not supported on Windows");
  }

  void set_utf8(bool on) override {
    if (on != utf8_) utf8_keys_ = Utf8Keys();
    utf8_ = on;
  }

  void serial_set_carrier_mode(int) override {}

  void serial_send(std::string_view bytes) override {
    if (!open_ || no_port_ || carrier_lost_ || bytes.empty()) return;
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

  bool serial_data_waiting() override {
    if (!open_ || no_port_) return false;
    if (in_.empty()) read_available();
    return !in_.empty();
  }

  int serial_read() override {
    if (!open_ || no_port_) return 0;
    if (in_.empty()) read_available();
    if (in_.empty()) return 0;
    const uint8_t c = in_.front();
    in_.pop_front();
    return c;
  }

  bool serial_carrier_lost() override {
    if (!open_ || no_port_) return false;
    if (carrier_lost_) return true;
    if (hangup_received()) return lose();
    if (stream_) {
      if (in_.empty()) read_available();
      if (stream_->ended()) lose();
      return carrier_lost_;
    }
    WSAPOLLFD p{sock_, POLLRDNORM, 0};
    if (WSAPoll(&p, 1, 0) > 0) {
      if (p.revents & (POLLERR | POLLNVAL)) return lose();
      if ((p.revents & POLLHUP) && !(p.revents & POLLRDNORM)) return lose();
      if ((p.revents & POLLRDNORM) && in_.empty()) read_available();
    }
    return carrier_lost_;
  }

  void serial_close() override {
    if (!open_) return;
    if (!no_port_) flush();
    // The socket is the BBS's: it stays open for the BBS to close.
    sock_ = INVALID_SOCKET;
    stream_.reset();
    open_ = false;
  }

  void flush() override {
    if (!open_ || no_port_) return;
    if (carrier_lost_) {
      out_.clear();
      return;
    }
    if (stream_) {
      // A stream handle's write blocks until the line takes it or is gone.
      if (!stream_->write(out_)) lose();
      out_.clear();
      return;
    }
    size_t done = 0;
    while (done < out_.size()) {
      const int n = send(sock_, out_.data() + done, static_cast<int>(std::min<size_t>(out_.size() - done, 1 << 20)), 0);
      if (n > 0) {
        done += static_cast<size_t>(n);
        stalled_since_ = -1;
        continue;
      }
      const int err = WSAGetLastError();
      if (n < 0 && err == WSAEWOULDBLOCK) {
        const double now = monotonic_now();
        if (stalled_since_ < 0) stalled_since_ = now;
        if (now - stalled_since_ >= kStallLimit) {
          lose();
          return;
        }
        WSAPOLLFD p{sock_, POLLWRNORM, 0};
        const int r = WSAPoll(&p, 1, kFlushWaitMs);
        if (r > 0 && (p.revents & POLLWRNORM)) continue;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
          lose();
          return;
        }
        break;  // stalled: keep the rest for the next flush
      }
      lose();
      return;
    }
    out_.erase(0, done);
    if (out_.size() > kGiveUpAt) lose();
  }

  int poll_fd() const override {
    if (!open_ || no_port_ || carrier_lost_) return -1;
    // The stream's event, a handle the clock's wait waits on as it is.
    if (stream_) return static_cast<int>(reinterpret_cast<intptr_t>(stream_->event()));
    return static_cast<int>(sock_);
  }

 private:
  bool lose() {
    carrier_lost_ = true;
    out_.clear();
    return true;
  }

  void take_in(std::string data) {
    if (telnet_) {
      data = filter_.input(data);
      out_ += filter_.take_answers();
      if (out_.size() >= kFlushAt) flush();
    }
    if (utf8_) data = utf8_keys_.feed(data);
    in_.insert(in_.end(), data.begin(), data.end());
  }

  void read_available() {
    if (carrier_lost_) return;
    if (stream_) {
      std::string data;
      stream_->take(data);
      if (!data.empty()) take_in(std::move(data));
      return;
    }
    if (sock_ == INVALID_SOCKET) return;
    char buf[kReadChunk];
    for (int round = 0; round < 4 && in_.empty(); ++round) {
      const int n = recv(sock_, buf, sizeof buf, 0);
      if (n > 0) {
        take_in(std::string(buf, static_cast<size_t>(n)));
        if (!in_.empty() || n < kReadChunk) return;
        continue;
      }
      if (n == 0) {
        lose();
        return;
      }
      if (WSAGetLastError() == WSAEWOULDBLOCK) return;
      lose();
      return;
    }
  }

  bool started_ = false;
  LinkOptions options_;
  bool open_ = false;
  bool no_port_ = false;
  bool carrier_lost_ = false;
  bool telnet_ = false;
  bool utf8_ = false;
  double stalled_since_ = -1;
  SOCKET sock_ = INVALID_SOCKET;
  std::unique_ptr<StreamLine> stream_;
  std::string out_;
  std::deque<uint8_t> in_;
  TelnetFilter filter_;
  Utf8Keys utf8_keys_;
};

}  // namespace

std::unique_ptr<Link> make_system_link() { return std::make_unique<WindowsLink>(); }

}  // namespace rb
