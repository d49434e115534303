#include "platform/link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/link_buffer.h"
#include "platform/signals.h"

namespace rb {

// A given path wins over the port number. Base addresses are matched in decimal: 3F8h is 3 * 256 +
// 248 = 1016. The empty result lets serial_open tell port 0, a local session, from an unknown
// port.
std::string serial_device_path(int port, const std::string& device_path) {
  if (!device_path.empty()) return device_path;
  switch (port) {
    case 1: case 1016: return "/dev/ttyS0";  // 3F8h
    case 2: case 760: return "/dev/ttyS1";   // 2F8h
    case 3: case 1000: return "/dev/ttyS2";  // 3E8h
    case 4: case 744: return "/dev/ttyS3";   // 2E8h
    default: return {};
  }
}

namespace {

// F_GETFD only asks for the descriptor's flags, so the test consumes no input and changes nothing.
bool fd_is_open(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

bool is_socket(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// The errors that mean the line itself is gone. After another error write_some stops but leaves
// the unsent bytes queued.
bool lost_errno(int err) {
  return err == EPIPE || err == EIO || err == ECONNRESET || err == ENOTCONN || err == EBADF ||
         err == ENXIO || err == ESHUTDOWN || err == ETIMEDOUT || err == EHOSTUNREACH ||
         err == ENETDOWN || err == ENETUNREACH || err == ECONNABORTED;
}

// A descriptor switched for the link's use, put back as found at close.
struct SavedFd {
  int fd = -1;
  int flags = -1;
  bool have_termios = false;
  termios tio{};
};

class SystemLink : public BufferedLink {
 public:
  // Closing has to happen here: the flush needs write_some, which no longer exists once the base
  // destructor runs.
  ~SystemLink() override {
    if (open_) serial_close();
  }

  void serial_open(int port, int16_t& irq_or_answer, int, int, int32_t, int, int fossil) override {
    if (open_) serial_close();
    begin_open();
    serial_ = false;
    bool handed_down = false;

    if (fossil) {
      // The BBS owns the connection and hands it over as standard input and
      // output: "the driver is there" when both are.
      if (!fd_is_open(options_.stdin_fd) || !fd_is_open(options_.stdout_fd)) {
        irq_or_answer = 0;
        return;
      }
      irq_or_answer = static_cast<int16_t>(kFossilAnswer);
      in_fd_ = options_.stdin_fd;
      out_fd_ = options_.stdout_fd;
      owns_fd_ = false;
      telnet_ = options_.telnet;
      prepare(in_fd_, /*serial=*/false);
      if (out_fd_ != in_fd_) prepare(out_fd_, false, /*is_input=*/false);
    } else if (options_.inherited_fd >= 0) {
      if (!fd_is_open(options_.inherited_fd))
        throw RuntimeError(kDeviceIO, "handle " + std::to_string(options_.inherited_fd));
      in_fd_ = out_fd_ = options_.inherited_fd;
      owns_fd_ = false;
      handed_down = true;
      telnet_ = options_.inherited_type == 2;
      prepare(in_fd_, options_.inherited_type == 1);
    } else {
      const std::string path = serial_device_path(port, options_.device_path);
      if (path.empty()) {
        if (port == 0) {
          // No port in use: nothing is sent and the carrier stays.
          no_port_ = true;
          open_ = true;
          return;
        }
        throw RuntimeError(kDeviceIO, "no device for port " + std::to_string(port));
      }
      int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) throw RuntimeError(kDeviceIO, path + ": " + std::strerror(errno));
      in_fd_ = out_fd_ = fd;
      owns_fd_ = true;
      prepare(fd, true);
    }
    socket_ = is_socket(out_fd_);
    modem_lines_ = false;
    int bits = 0;
    if (serial_ && ::ioctl(in_fd_, TIOCMGET, &bits) == 0) modem_lines_ = true;
    open_ = true;
    // A socket the BBS hands down has been negotiated by the BBS; on
    // standard input/output with the TELNET word the door is the server.
    if (telnet_ && handed_down) telnet_agreed();
    else if (telnet_) offer_telnet();
  }

  bool handle_open(int handle) const override { return fd_is_open(handle); }

  void serial_close() override {
    if (!open_) return;
    if (!no_port_) {
      // Must come before the flags are restored: on a blocking descriptor a stalled peer could
      // hold the close without limit.
      flush();
      for (SavedFd& s : saved_) {
        if (s.have_termios) {
          // DTR stays up when the line is closed: the BBS keeps the call.
          s.tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
          ::tcsetattr(s.fd, TCSANOW, &s.tio);
        }
        if (s.flags >= 0) ::fcntl(s.fd, F_SETFL, s.flags);
      }
      if (owns_fd_) ::close(in_fd_);
    }
    saved_.clear();
    in_fd_ = out_fd_ = -1;
    open_ = false;
    serial_ = false;
  }

  int poll_fd() const override {
    // A lost line gives -1 because an ended stream polls as readable each time, which would turn
    // the wait into a busy loop.
    if (!open_ || no_port_ || carrier_lost_) return -1;
    return in_fd_;
  }

 private:
  void check_carrier() override {
    if (modem_lines_) {
      int bits = 0;
      if (::ioctl(in_fd_, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) {
        lose();
        return;
      }
    }
    // Errors and hang-ups are reported even where no events are asked for, so the output entry
    // needs none.
    pollfd p[2] = {{in_fd_, POLLIN, 0}, {out_fd_, 0, 0}};
    const nfds_t n = out_fd_ != in_fd_ ? 2 : 1;
    if (::poll(p, n, 0) > 0) {
      for (nfds_t i = 0; i < n; ++i)
        if (p[i].revents & (POLLERR | POLLNVAL)) {
          lose();
          return;
        }
      // A hang-up with input still unread: read it first, the end of the
      // stream then tells.
      if (((p[0].revents & POLLHUP) && !(p[0].revents & POLLIN)) ||
          (n == 2 && (p[1].revents & POLLHUP))) {
        lose();
        return;
      }
      // A peer's orderly close can show merely as readable, and only a read finds the end. It is
      // tried once the queued input is used up.
      if ((p[0].revents & POLLIN) && in_.empty()) read_available();
    }
  }

  size_t write_some(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      // MSG_NOSIGNAL makes a closed socket return EPIPE instead of raising SIGPIPE; write has no
      // such flag.
      ssize_t n = socket_ ? ::send(out_fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                          : ::write(out_fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        made_progress();
        continue;
      }
      if (n < 0 && errno == EINTR) {
        // A hang-up signal ends the retries; serial_carrier_lost then reports the loss.
        if (hangup_received()) break;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The peer is slow: wait until it takes more, within bounds.
        if (stalled_too_long()) {
          lose();
          return done;
        }
        pollfd p{out_fd_, POLLOUT, 0};
        int r = ::poll(&p, 1, kFlushWaitMs);
        if (r < 0 && errno == EINTR) {
          if (hangup_received()) break;
          continue;
        }
        // Room to write is tested before the error bits, so the next write decides what a mixed
        // result means.
        if (r > 0 && (p.revents & POLLOUT)) continue;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
          lose();
          return done;
        }
        break;  // stalled: keep the rest for the next flush
      }
      // A write of 0 bytes falls through to lose() together with the lost-line errors.
      if (n < 0 && !lost_errno(errno)) break;
      lose();
      return done;
    }
    return done;
  }

  // Raw, non-blocking, and (for a serial line) hardware flow control; the
  // old state is kept to put back at close.
  void prepare(int fd, bool serial, bool is_input = true) {
    SavedFd s;
    s.fd = fd;
    s.flags = ::fcntl(fd, F_GETFL);
    // Standard input and output may share one open file description. The second call then finds
    // O_NONBLOCK already set and records no flags, so closing does not set it again after the
    // first record has cleared it.
    if (s.flags >= 0 && !(s.flags & O_NONBLOCK)) {
      ::fcntl(fd, F_SETFL, s.flags | O_NONBLOCK);
    } else {
      s.flags = -1;  // nothing to put back
    }
    if (is_input && ::isatty(fd) && ::tcgetattr(fd, &s.tio) == 0) {
      s.have_termios = true;
      termios raw = s.tio;
      // Control keys become plain data: Ctrl-C arrives as byte 3 and Ctrl-S as byte 19, and Enter
      // stays 13 instead of turning into 10.
      raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF | IXANY);
      raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      // With VMIN at 0 an idle terminal could return 0 bytes, which read_some takes for the end of
      // the stream.
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      if (serial) {
        // Speed and framing stay as the BBS set them.
        raw.c_cflag |= CRTSCTS | CREAD;
        // With CLOCAL off the driver heeds the carrier line, so a dropped call ends the stream.
        raw.c_cflag &= ~static_cast<tcflag_t>(CLOCAL | HUPCL);
        serial_ = true;
      }
      ::tcsetattr(fd, TCSANOW, &raw);
    }
    saved_.push_back(s);
  }

  Read read_some(std::string& data) override {
    if (in_fd_ < 0) return Read::kNothing;
    char buf[kReadChunk];
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      data.append(buf, static_cast<size_t>(n));
      return static_cast<size_t>(n) < sizeof buf ? Read::kData : Read::kMore;
    }
    // Zero is the end of the stream; an idle non-blocking line fails with EAGAIN instead.
    if (n == 0) return Read::kEnd;
    if (errno == EINTR) return Read::kInterrupted;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Read::kNothing;
    return Read::kEnd;
  }

  bool socket_ = false;
  bool serial_ = false;
  bool modem_lines_ = false;
  bool owns_fd_ = false;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::vector<SavedFd> saved_;
};

}  // namespace

std::unique_ptr<Link> make_system_link() { return std::make_unique<SystemLink>(); }

}  // namespace rb
