#include "e2e/support/door.h"
#include "e2e/support/emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down and not below 0, so the result can go straight to poll, where a
// negative timeout would wait forever. With 0.6 ms left it returns 0, which callers take as
// expired.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Goes through microseconds so that fractions survive: 0.25 s becomes 250000.
Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

void set_nonblock(int fd) {
  int fl = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

void set_cloexec(int fd) { fcntl(fd, F_SETFD, FD_CLOEXEC); }

// The test process must not die writing to a door that has gone.
struct IgnoreSigpipe {
  // Runs during static initialization, before the tests. A write to a closed link then fails with
  // EPIPE, which the sending code can report. The forked child restores the default action.
  IgnoreSigpipe() { signal(SIGPIPE, SIG_IGN); }
} ignore_sigpipe;

// Returns the master, or -1, and hands back an open slave as well. A valid master can still come
// with slave -1 when opening the slave fails, so a caller that uses the slave has to check both.
// With raw set, the line discipline neither echoes nor translates bytes.
int open_pty(std::string& slave_path, int& slave, int rows, int cols, bool raw) {
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) return -1;
  char name[128];
  if (ptsname_r(m, name, sizeof name) != 0) return -1;  // thread-safe, unlike ptsname
  slave_path = name;
  slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(m, TIOCSWINSZ, &ws);
  if (raw && slave >= 0) {
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
  return m;
}

// Both ends of a TCP connection over loopback, on a port the system picks.
bool tcp_pair(int sv[2]) {
  // The address has port 0, so bind picks a free port and getsockname reads it back for connect.
  // One thread can do both ends because the kernel completes the connection into the listen queue
  // before accept4 is called.
  int lst = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bool ok = lst >= 0 && bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(lst, 1) == 0 &&
            getsockname(lst, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  sv[0] = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  ok = ok && sv[0] >= 0 && connect(sv[0], reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  sv[1] = ok ? accept4(lst, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  if (lst >= 0) close(lst);
  // Any earlier failure leaves sv[1] at -1, so this one test covers the whole chain.
  if (sv[1] < 0) return false;
  int one = 1;  // keys go out as typed, as a telnet client sends them
  setsockopt(sv[0], IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return true;
}

}  // namespace

// The first readable library wins; an empty string means none was found, which tests use to skip
// or to fall back to the real clock.
std::string faketime_library() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/faketime/libfaketime.so.1", "/usr/local/lib/faketime/libfaketime.so.1"})
    if (access(p, R_OK) == 0) return p;
  return {};
}

DoorOptions fossil_with_console(const std::string& dir) {
  DoorOptions o;
  o.args = {"FOSSIL"};
  o.dir = dir;
  o.link = CallerLink::SocketStdio;
  o.console = true;
  return o;
}

std::vector<std::string> faketime_env(const std::string& setting) {
  return {"LD_PRELOAD=" + faketime_library(), "FAKETIME=" + setting};
}

// Unset sizes become 25 rows for pipes, 24 for the other links, and 80 columns. The terminals must
// exist before start(), which takes the pty's window size from screen_.
Door::Door(DoorOptions options) : opt_(std::move(options)) {
  int rows = opt_.caller_rows;
  if (rows <= 0) rows = opt_.link == CallerLink::Pipes ? 25 : 24;
  Terminal::Input input = opt_.link == CallerLink::Pipes ? Terminal::Input::Utf8 : Terminal::Input::Cp437;
  const int cols = opt_.caller_cols > 0 ? opt_.caller_cols : 80;
  screen_ = std::make_unique<Terminal>(rows, cols, opt_.screen_input.value_or(input));
  if (opt_.link == CallerLink::InheritedSocket) opt_.telnet_caller = true;
  if (opt_.console) console_ = std::make_unique<Terminal>(25, 80, Terminal::Input::Utf8);
  start();
}

// Kills only a child whose status has not been collected; after that the pid may belong to another
// process. The waitpid keeps a killed door from staying behind as a zombie.
Door::~Door() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
  }
  close_fd(pidfd_);
  close_fd(caller_in_);
  close_fd(caller_out_);
  close_fd(err_fd_);
  close_fd(con_master_);
  close_fd(con_slave_);
}

// Takes the descriptor by reference and sets it to -1, so closing twice is harmless and later
// polls pass over it.
void Door::close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void Door::start() {
  // Child-side descriptors, placed at 0, 1, 2 and (optionally) inherited_fd.
  int child_in = -1, child_out = -1, child_extra = -1;
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  err_fd_ = err_pipe[0];

  if (opt_.console) {
    // The slave stays open here for the life of the object, so the master does not report EIO
    // before the door opens the console or after it closes it.
    con_master_ = open_pty(con_path_, con_slave_, 25, 80, true);
    if (con_master_ < 0) throw std::runtime_error("console pty");
  }

  switch (opt_.link) {
    case CallerLink::Pipes: {
      int in[2], out[2];
      if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      caller_in_ = in[1];
      caller_out_ = out[0];
      child_in = in[0];
      child_out = out[1];
      break;
    }
    case CallerLink::SocketStdio:
    case CallerLink::InheritedSocket: {
      int sv[2];
      if (opt_.tcp ? !tcp_pair(sv) : socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        throw std::runtime_error("caller socket");
      caller_in_ = sv[0];
      // Input and output get a descriptor each, so every link has the same two-descriptor shape
      // and each can be closed by itself. dup does not copy the close-on-exec flag, hence the call
      // that follows.
      caller_out_ = dup(sv[0]);
      set_cloexec(caller_out_);
      if (opt_.link == CallerLink::SocketStdio) {
        child_in = sv[1];
        child_out = dup(sv[1]);
        set_cloexec(child_out);
      } else {
        // The BBS's own stdio is not the caller: the console pty, or /dev/null.
        child_in = opt_.console ? dup(con_slave_) : open("/dev/null", O_RDWR | O_CLOEXEC);
        child_out = opt_.console ? dup(con_slave_) : open("/dev/null", O_RDWR | O_CLOEXEC);
        child_extra = sv[1];
      }
      break;
    }
    case CallerLink::Pty: {
      std::string path;
      int slave = -1;
      // Left in its default line mode, unlike the console, so the door meets an ordinary terminal
      // and has to set its own modes.
      int m = open_pty(path, slave, screen_->rows(), screen_->cols(), false);
      if (m < 0 || slave < 0) throw std::runtime_error("pty");
      caller_in_ = m;
      caller_out_ = dup(m);
      set_cloexec(caller_out_);
      child_in = slave;
      child_out = dup(slave);
      set_cloexec(child_out);
      break;
    }
  }
  // Everything the child needs is built before fork.
  std::vector<std::string> env;
  // Drops inherited settings with this prefix so the tester's own environment cannot change a run.
  // A test passes its own through the options, added below.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "RATLBONE_", 9) != 0) env.emplace_back(*e);
  if (opt_.console) env.push_back("RATLBONE_CONSOLE=" + con_path_);
  for (auto& e : opt_.env) env.push_back(e);
  // These pointers lead into the strings of env, so env must not grow or change once they are
  // taken. The same holds for args and argv.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = target_command(opt_.binary);
  for (auto& a : opt_.args) args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const bool is_pty = opt_.link == CallerLink::Pty;
  const int extra_target = opt_.inherited_fd;
  const std::string dir = opt_.dir;

  // Other test threads may hold the allocator's lock at this moment, and in the child it would
  // stay locked. Until execve the child therefore makes plain system calls and allocates nothing.
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // A new session has no controlling terminal, which the TIOCSCTTY call below needs before it
    // can adopt the caller's pty.
    setsid();
    // Exit status 126 means the directory could not be entered, 127 that the program could not be
    // executed.
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    // Move every source out of the way of the target numbers first.
    int src_in = fcntl(child_in, F_DUPFD, 20);
    int src_out = fcntl(child_out, F_DUPFD, 20);
    int src_err = fcntl(err_pipe[1], F_DUPFD, 20);
    int src_extra = child_extra >= 0 ? fcntl(child_extra, F_DUPFD, 20) : -1;
    dup2(src_in, 0);
    dup2(src_out, 1);
    dup2(src_err, 2);
    if (src_extra >= 0) dup2(src_extra, extra_target);  // dup2 leaves CLOEXEC off
    // Closes the copies numbered 20 and up and whatever else was inherited below 1024. A stray
    // copy of a link's far end would keep that link open after the test hangs up.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != extra_target || src_extra < 0) close(fd);
    // Must follow both setsid and the dup2 onto 0. With the pty as controlling terminal, closing
    // its master sends the door a hangup signal.
    if (is_pty) ioctl(0, TIOCSCTTY, 0);
    // An ignored signal stays ignored across execve, and so does a blocked one, so both are reset
    // for the door.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent must give up the child's ends, or its own copies would keep end-of-file from
  // showing when the door exits.
  close(child_in);
  close(child_out);
  if (child_extra >= 0) close(child_extra);
  close(err_pipe[1]);
  // A pidfd becomes readable when the process ends, so poll wakes on the exit as well as on
  // output.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  // Reading goes on until EAGAIN, which needs non-blocking mode. The flag belongs to this side's
  // end of each link, so the door's stdio still blocks as usual.
  for (int fd : {caller_in_, caller_out_, err_fd_, con_master_})
    if (fd >= 0) set_nonblock(fd);
}

// raw_ takes the bytes as they came, telnet commands included; the screen gets the decoded text.
void Door::on_caller_bytes(std::string_view b) {
  raw_.append(b);
  if (!opt_.telnet_caller) {
    screen_->feed(b);
    send_answers();
    return;
  }
  // Telnet: IAC IAC is a 255 byte; options and subnegotiations go.
  std::string in = telnet_pending_ + std::string(b);
  telnet_pending_.clear();
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c != 255) {
      out += in[i++];
      continue;
    }
    // A command cut off by the end of the chunk stops the loop with i still on its 255. If a chunk
    // ends in 255 251, those two bytes wait in telnet_pending_ and the option byte of the next
    // chunk completes them.
    if (i + 1 >= in.size()) break;
    unsigned char cmd = static_cast<unsigned char>(in[i + 1]);
    if (cmd == 255) {
      out += '\xff';
      i += 2;
    } else if (cmd >= 251 && cmd <= 254) {
      if (i + 2 >= in.size()) break;
      i += 3;
    } else if (cmd == 250) {
      size_t se = in.find("\xff\xf0", i + 2);
      if (se == std::string::npos) break;
      i = se + 2;
    } else {
      i += 2;
    }
  }
  telnet_pending_ = in.substr(i);
  screen_->feed(out);
  send_answers();
}

// answered_ counts the bytes of the terminal's replies already sent. After a short or refused
// write the rest goes out on the next call.
void Door::send_answers() {
  const std::string& a = screen_->answers();
  if (!opt_.answer_queries || caller_in_ < 0 || a.size() <= answered_) return;
  // A few bytes at a time: the socket takes them at once.
  ssize_t k = write(caller_in_, a.data() + answered_, a.size() - answered_);
  if (k > 0) answered_ += static_cast<size_t>(k);
}

// Collects the status once without blocking. A death by signal is reported as the shell does it:
// signal 9 gives 128 + 9 = 137.
void Door::reap() {
  if (exited_ || pid_ <= 0) return;
  int st;
  if (waitpid(pid_, &st, WNOHANG) == pid_) {
    exited_ = true;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
}

// One round of poll and reading. A timeout still returns true; false means there was nothing to
// watch or poll failed. The extra descriptor lets a sender wait for room to write while output
// keeps being read.
bool Door::pump_once(int timeout_ms, int extra_fd, short extra_events, bool* extra_ready) {
  pollfd p[5];
  int n = 0;
  int i_out = -1, i_err = -1, i_con = -1, i_pid = -1, i_extra = -1;
  if (caller_out_ >= 0) { i_out = n; p[n++] = {caller_out_, POLLIN, 0}; }
  if (err_fd_ >= 0) { i_err = n; p[n++] = {err_fd_, POLLIN, 0}; }
  if (con_master_ >= 0) { i_con = n; p[n++] = {con_master_, POLLIN, 0}; }
  if (pidfd_ >= 0 && !exited_) { i_pid = n; p[n++] = {pidfd_, POLLIN, 0}; }
  if (extra_fd >= 0) { i_extra = n; p[n++] = {extra_fd, extra_events, 0}; }
  if (n == 0) return false;
  int r = poll(p, n, timeout_ms);
  if (r < 0) return errno == EINTR;
  char buf[65536];
  auto drain = [&](int& fd, auto&& sink) {
    for (;;) {
      ssize_t k = read(fd, buf, sizeof buf);
      if (k > 0) {
        sink(std::string_view(buf, static_cast<size_t>(k)));
        continue;
      }
      if (k < 0 && (errno == EAGAIN || errno == EINTR)) return;
      // EOF, or EIO from a pty whose other side has gone.
      close_fd(fd);
      return;
    }
  };
  // Any event counts, not just POLLIN: a hangup must lead to the read that sees end-of-file and
  // closes the descriptor, or poll would return at once on every round.
  if (i_out >= 0 && p[i_out].revents) drain(caller_out_, [&](std::string_view b) { on_caller_bytes(b); });
  if (i_err >= 0 && p[i_err].revents) drain(err_fd_, [&](std::string_view b) { err_.append(b); });
  if (i_con >= 0 && p[i_con].revents) {
    // The console pty gives EIO while no one holds the slave; we hold it.
    for (;;) {
      ssize_t k = read(con_master_, buf, sizeof buf);
      if (k > 0) {
        console_raw_.append(buf, static_cast<size_t>(k));
        console_->feed(std::string_view(buf, static_cast<size_t>(k)));
        continue;
      }
      if (k < 0 && (errno == EAGAIN || errno == EINTR)) break;
      close_fd(con_master_);
      break;
    }
  }
  if (i_pid >= 0 && p[i_pid].revents) reap();
  if (i_extra >= 0 && extra_ready) *extra_ready = p[i_extra].revents != 0;
  return true;
}

void Door::drain() {
  // Reads what is still in the pipes, without waiting for more.
  while (caller_out_ >= 0 || err_fd_ >= 0 || con_master_ >= 0) {
    // The zero-timeout poll ends the loop when nothing is pending, even if a descriptor remains
    // open, as the console pty does.
    pollfd p[3];
    int n = 0;
    for (int fd : {caller_out_, err_fd_, con_master_})
      if (fd >= 0) p[n++] = {fd, POLLIN, 0};
    if (poll(p, n, 0) <= 0) break;
    pump_once(0);
  }
}

void Door::pump() {
  pump_once(0);
  reap();
}

::testing::AssertionResult Door::wait_for(const std::function<bool()>& done, double timeout,
                                          std::string_view what) {
  auto deadline = after(timeout);
  for (;;) {
    if (done()) return ::testing::AssertionSuccess();
    // The last output may still be in the kernel when the exit is noticed, so it is read and the
    // condition tried again before this counts as a failure.
    if (exited_) {
      drain();
      if (done()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "the door exited while waiting for " << what << "\n" << dump();
    }
    int left = remaining_ms(deadline);
    if (left == 0) return ::testing::AssertionFailure() << "timed out waiting for " << what << "\n" << dump();
    if (!pump_once(left)) {
      // Nothing left to read and no process to watch.
      if (done()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "nothing left to read while waiting for " << what << "\n" << dump();
    }
    reap();
  }
}

::testing::AssertionResult Door::settle(double quiet, double timeout) {
  const auto deadline = after(timeout);
  for (;;) {
    // Each pass needs a whole window without new caller bytes. With quiet at 0.5 s, a byte
    // arriving after 0.3 s ends the pass and a fresh 0.5 s begins. An exited door counts as still.
    const size_t seen = raw_.size();
    const auto still_until = after(quiet);
    while (raw_.size() == seen && !exited_) {
      const int left = std::min(remaining_ms(still_until), remaining_ms(deadline));
      if (left == 0) break;
      if (!pump_once(left)) break;
      reap();
    }
    if (raw_.size() == seen) return ::testing::AssertionSuccess();
    if (remaining_ms(deadline) == 0)
      return ::testing::AssertionFailure() << "the caller's stream never went still\n" << dump();
  }
}

::testing::AssertionResult Door::wait_for_text(std::string_view text, double timeout) {
  std::string t(text);
  return wait_for([&] { return screen_->contains(t); }, timeout, "\"" + t + "\" on the caller's screen");
}

::testing::AssertionResult Door::wait_for_console_text(std::string_view text, double timeout) {
  if (!console_) return ::testing::AssertionFailure() << "no console pty was asked for";
  std::string t(text);
  return wait_for([&] { return console_->contains(t); }, timeout, "\"" + t + "\" on the console");
}

::testing::AssertionResult Door::wait_for_raw(std::string_view bytes, size_t from, double timeout) {
  // A match must begin at or after from, so a test can note the size of the log, act, and then
  // look only at what came later.
  std::string b(bytes);
  return wait_for([&] { return raw_.size() > from && raw_.find(b, from) != std::string::npos; }, timeout,
                  "bytes in the caller's stream");
}

namespace {

::testing::AssertionResult write_all(Door& door, int& fd, std::string_view keys, double timeout,
                                     const std::function<bool(int, short, bool*)>& pump) {
  // The descriptor is passed by reference because pumping can close it, as with a console master,
  // and the loop must notice the -1.
  auto deadline = after(timeout);
  size_t done = 0;
  while (done < keys.size()) {
    if (fd < 0) return ::testing::AssertionFailure() << "the link is closed\n" << door.dump();
    ssize_t k = write(fd, keys.data() + done, keys.size() - done);
    if (k > 0) {
      done += static_cast<size_t>(k);
      continue;
    }
    if (k < 0 && errno != EAGAIN && errno != EINTR)
      return ::testing::AssertionFailure() << "write failed: " << std::strerror(errno) << "\n" << door.dump();
    int left = remaining_ms(deadline);
    if (left == 0)
      return ::testing::AssertionFailure() << "timed out sending (" << done << " of " << keys.size()
                                           << " bytes taken)\n" << door.dump();
    bool ready = false;
    // Reads the door's output while waiting for room. Otherwise, a door blocked on its own full
    // output would not take these keys and both sides would stall. The ready flag is not needed,
    // since the loop just tries the write again.
    pump(left, POLLOUT, &ready);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult Door::send(std::string_view keys, double timeout) {
  auto r = write_all(*this, caller_in_, keys, timeout, [&](int left, short ev, bool* ready) {
    return pump_once(left, caller_in_, ev, ready);
  });
  pump();
  return r;
}

::testing::AssertionResult Door::console_send(std::string_view keys, double timeout) {
  if (con_master_ < 0) return ::testing::AssertionFailure() << "no console pty";
  auto r = write_all(*this, con_master_, keys, timeout, [&](int left, short ev, bool* ready) {
    return pump_once(left, con_master_, ev, ready);
  });
  pump();
  return r;
}

// Reads what has already arrived first, since it would be lost with the descriptors. Both must be
// closed: they are duplicates on sockets and ptys, and the door sees the hang-up only when the
// last one goes.
void Door::hang_up() {
  pump();
  close_fd(caller_in_);
  close_fd(caller_out_);
}

bool shows_closing_screen(const Terminal& t) {
  for (const char* text : {"Please Wait...", "Time is up", "Sysop Forcing You Back To BBS",
                           "Please notify SYSOP of program failure", "The door ends now.",
                           "is not set up on this system yet"})
    if (t.contains(text)) return true;
  return false;
}

int Door::wait_exit(double timeout) {
  auto deadline = after(timeout);
  auto next_key = Clock::now();
  while (!exited_) {
    int left = remaining_ms(deadline);
    if (left == 0) {
      ADD_FAILURE() << "the door did not exit\n" << dump();
      return -1;
    }
    // A caller who has read the closing screen presses a key, so that the
    // door does not hold it up for its whole pause; again while the door has
    // not gone (a key that came before the pause began is not counted).
    if (opt_.key_at_close && caller_in_ >= 0 && Clock::now() >= next_key && shows_closing_screen(*screen_)) {
      const char key = ' ';
      [[maybe_unused]] const ssize_t n = ::write(caller_in_, &key, 1);  // a caller gone is no failure here
      next_key = after(0.5);
    }
    if (caller_in_ >= 0 && opt_.key_at_close) left = std::min(left, remaining_ms(next_key) + 1);
    if (!pump_once(left)) break;
    reap();
  }
  drain();
  return status_;
}

std::string Door::dump() const {
  std::ostringstream o;
  o << "caller's screen:\n" << screen_->dump();
  if (console_) o << "console:\n" << console_->dump();
  o << "door " << (exited_ ? "exited with status " + std::to_string(status_) : std::string("running")) << "\n";
  // Keeps the last 4000 bytes, where the reason for an exit usually is: of 10000 bytes, output
  // starts at offset 6000.
  if (!err_.empty()) o << "stderr:\n" << err_.substr(err_.size() > 4000 ? err_.size() - 4000 : 0) << "\n";
  return o.str();
}

}  // namespace e2e
