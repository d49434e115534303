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

#include "platform/errors.h"
#include "platform/link_buffer.h"
#include "platform/stream_line_windows.h"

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

bool is_socket(SOCKET s) {
  int type = 0;
  int len = sizeof type;
  return getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) == 0;
}

class WindowsLink : public BufferedLink {
 public:
  WindowsLink() {
    WSADATA w;
    started_ = WSAStartup(MAKEWORD(2, 2), &w) == 0;
  }
  ~WindowsLink() override {
    if (open_) serial_close();
    if (started_) WSACleanup();
  }

  void serial_open(int port, int16_t& irq_or_answer, int, int, int32_t, int, int fossil) override {
    if (open_) serial_close();
    begin_open();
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
      // The BBS has negotiated with the caller: the door offers nothing.
      if (telnet_) telnet_agreed();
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

  void serial_close() override {
    if (!open_) return;
    if (!no_port_) flush();
    // The socket is the BBS's: it stays open for the BBS to close.
    sock_ = INVALID_SOCKET;
    stream_.reset();
    open_ = false;
  }

  bool handle_open(int handle) const override {
    if (handle < 0) return false;
    const SOCKET s = static_cast<SOCKET>(handle);
    return is_socket(s) || StreamLine::usable(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)));
  }

  int poll_fd() const override {
    if (!open_ || no_port_ || carrier_lost_) return -1;
    // The stream's event, a handle the clock's wait waits on as it is.
    if (stream_) return static_cast<int>(reinterpret_cast<intptr_t>(stream_->event()));
    return static_cast<int>(sock_);
  }

 private:
  void check_carrier() override {
    if (stream_) {
      if (in_.empty()) read_available();
      if (stream_->ended()) lose();
      return;
    }
    WSAPOLLFD p{sock_, POLLRDNORM, 0};
    if (WSAPoll(&p, 1, 0) > 0) {
      if ((p.revents & (POLLERR | POLLNVAL)) ||
          ((p.revents & POLLHUP) && !(p.revents & POLLRDNORM))) {
        lose();
        return;
      }
      if ((p.revents & POLLRDNORM) && in_.empty()) read_available();
    }
  }

  size_t write_some(std::string_view bytes) override {
    if (stream_) {
      // A stream handle's write blocks until the line takes it or is gone.
      if (!stream_->write(bytes)) {
        lose();
        return 0;
      }
      return bytes.size();
    }
    size_t done = 0;
    while (done < bytes.size()) {
      const int n = send(sock_, bytes.data() + done, static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 20)), 0);
      if (n > 0) {
        done += static_cast<size_t>(n);
        made_progress();
        continue;
      }
      const int err = WSAGetLastError();
      if (n < 0 && err == WSAEWOULDBLOCK) {
        if (stalled_too_long()) {
          lose();
          return done;
        }
        WSAPOLLFD p{sock_, POLLWRNORM, 0};
        const int r = WSAPoll(&p, 1, kFlushWaitMs);
        if (r > 0 && (p.revents & POLLWRNORM)) continue;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
          lose();
          return done;
        }
        break;  // stalled: keep the rest for the next flush
      }
      lose();
      return done;
    }
    return done;
  }

  Read read_some(std::string& data) override {
    if (stream_) {
      stream_->take(data);
      return data.empty() ? Read::kNothing : Read::kData;
    }
    if (sock_ == INVALID_SOCKET) return Read::kNothing;
    char buf[kReadChunk];
    const int n = recv(sock_, buf, sizeof buf, 0);
    if (n > 0) {
      data.append(buf, static_cast<size_t>(n));
      return static_cast<size_t>(n) < sizeof buf ? Read::kData : Read::kMore;
    }
    if (n == 0) return Read::kEnd;
    if (WSAGetLastError() == WSAEWOULDBLOCK) return Read::kNothing;
    return Read::kEnd;
  }

  bool started_ = false;
  SOCKET sock_ = INVALID_SOCKET;
  std::unique_ptr<StreamLine> stream_;
};

}  // namespace

std::unique_ptr<Link> make_system_link() { return std::make_unique<WindowsLink>(); }

}  // namespace rb
