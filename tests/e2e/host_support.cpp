/*
 * Starts the listeners that run ratlbone-host (systemd-socket-activate, sshd, xinetd) and plays
 * callers against them. Each server class makes a temporary folder, picks a free port, spawns its
 * process in a group of its own and lets `started` poll for readiness, with up to five tries; its
 * destructor stops the process and removes the folder. HostCaller owns one socket: `pump` reads
 * it, `on_bytes` takes out the telnet commands and feeds the screen, and the wait methods repeat
 * `pump` until a condition holds, so nothing arrives between calls. Crowd does the same for many
 * sockets, but searches the raw bytes. The free functions edit the contrib files and watch a
 * node's lock.
 */
#include "e2e/host_support.h"

#include "e2e/support/door.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/support/servers.h"
#include "e2e/support/steps.h"

#ifdef RB_HOST_BINARY  // built with ratlbone-host (libsodium present)

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because the result goes to poll() as a timeout, where a negative value would wait
// for ever. Fractions are cut: 0.9 ms left gives 0, which callers take as expired.
int ms_left(Clock::time_point deadline) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

// Whole milliseconds are kept, so 0.5 becomes 500 ms.
Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

// Until `ready` holds (true) or the child ends (false), 10 s at most; a
// child still not ready then is killed with its group.
bool started(pid_t pid, const std::function<bool()>& ready, int poll_ms) {
  const auto deadline = after(10);
  while (Clock::now() < deadline) {
    if (ready()) return true;
    int st;
    // This also reaps the child, so after a false result the caller has no process left to stop
    // and can try another port.
    if (::waitpid(pid, &st, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return false;
}

}  // namespace

InetdServer::InetdServer(std::vector<std::string> host_args, mode_t umask) {
  start(std::move(host_args), umask, "127.0.0.1", {});
}

// The usual 022 umask, but with a chosen listening address and extra environment entries for the
// host.
InetdServer::InetdServer(std::vector<std::string> host_args, const std::string& listen,
                         std::vector<std::string> env) {
  start(std::move(host_args), 022, listen, env);
}

void InetdServer::start(std::vector<std::string> host_args, mode_t umask, const std::string& listen,
                        const std::vector<std::string>& env) {
  // mkdtemp() writes the chosen name into this array, so it must be writable and not a string
  // literal.
  char tmpl[] = "/tmp/rb-host-srv-XXXXXX";
  dir_ = ::mkdtemp(tmpl);
  // One log serves all the attempts: it is opened for appending, and the final failure message
  // shows what each of them said.
  log_path_ = dir_ + "/stderr.log";
  // Another test may take the port between our pick and the bind: pick again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_loopback_port();
    const std::string where = listen + ":" + std::to_string(port_);
    std::vector<std::string> args{"/usr/bin/systemd-socket-activate", "--inetd", "-a", "-l", where};
    // It starts the host with only TERM, PATH and HOME: the harness's time
    // zone is handed on, as the machine's own would be.
    if (std::getenv("TZ")) args.insert(args.end(), {"-E", "TZ"});
    // The command becomes `env NAME=value ... host args`: env sets the entries and then runs the
    // host in its own place. Each entry must therefore have the NAME=value form.
    if (!env.empty()) {
      args.push_back("/usr/bin/env");
      for (const auto& e : env) args.push_back(e);
    }
    args.push_back(RB_HOST_BINARY);
    for (auto& a : host_args) args.push_back(a);
    // The umask belongs to the whole process, so it is changed just around the spawn and put back
    // at once; otherwise files the test makes itself would get the host's mode.
    const mode_t ours = ::umask(umask);  // the child inherits it
    const pid_t pid = spawn_in_group(args, log_path_, /*append=*/true);
    ::umask(ours);
    // The text holds the port, so a line left in the log by an attempt on another port does not
    // count as ready.
    const std::string listening = "Listening on " + where;
    if (started(pid, [&] { return log().find(listening) != std::string::npos; }, 20)) {
      // Set only once the listener is up, since the destructor stops whatever group is named here.
      pid_ = pid;
      return;
    }
  }
  ADD_FAILURE() << "systemd-socket-activate did not start:\n" << log();
}

InetdServer::~InetdServer() {
  if (pid_ > 0) stop_group(pid_);  // the listener, every host it started and their doors
  // With an error code, remove_all() reports a failed removal here instead of throwing out of a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string InetdServer::log() const { return read_whole(log_path_); }

::testing::AssertionResult InetdServer::wait_for_log(std::string_view text, double timeout, int count) {
  const auto deadline = after(timeout);
  for (;;) {
    const std::string l = log();
    int n = 0;
    // The search moves on by one character, so overlapping matches count too: "aa" is found twice
    // in "aaa".
    for (size_t p = l.find(text); p != std::string::npos; p = l.find(text, p + 1)) ++n;
    // Checked before the deadline, so the log is read at least once even with a timeout of 0.
    if (n >= count) return ::testing::AssertionSuccess();
    if (Clock::now() >= deadline)
      return ::testing::AssertionFailure() << "the log never held \"" << text << "\" " << count
                                           << " time(s):\n" << l;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Collects standard output only; a command that wants its error messages included adds 2>&1. The
// exit status is dropped, and a command that cannot be started gives an empty string.
std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* f = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

// Edits run in order, each on the result of the one before, and replace just the first match. A
// text that is not found fails the test, so a changed recipe cannot quietly run unedited, but the
// remaining edits are still applied.
std::string recipe(const std::string& name, const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string text = read_whole(std::string(RB_SOURCE_DIR) + "/contrib/" + name);
  if (text.empty()) ADD_FAILURE() << "no recipe contrib/" << name;
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    if (at == std::string::npos) {
      ADD_FAILURE() << "contrib/" << name << " has no \"" << from << "\"";
      continue;
    }
    text.replace(at, from.size(), to);
  }
  return text;
}

// Takes the host's arguments from a unit file, so that a test runs the command line the unit
// would. With the folder /tmp/x, "ExecStart=/usr/local/bin/ratlbone-host --via telnet
// /var/lib/ratlbone" gives "--via", "telnet", "/tmp/x".
std::vector<std::string> exec_start_args(const std::string& unit, const std::string& folder) {
  const std::string text = recipe(unit, {{"/var/lib/ratlbone", folder}});
  const std::string start = "ExecStart=/usr/local/bin/ratlbone-host ";
  const size_t at = text.find(start);
  if (at == std::string::npos) {
    ADD_FAILURE() << unit << " has no ExecStart for ratlbone-host";
    return {};
  }
  // Words are split at white space with no regard for quotes, so the folder's path must hold no
  // spaces.
  std::istringstream words(text.substr(at + start.size(), text.find('\n', at) - at - start.size()));
  std::vector<std::string> args;
  for (std::string w; words >> w;) args.push_back(w);
  return args;
}

SshServer::SshServer(const std::string& match_block) {
  char tmpl[] = "/tmp/rb-host-sshd-XXXXXX";
  dir_ = ::mkdtemp(tmpl);
  ::chmod(dir_.c_str(), 0755);
  // sshd wants its privilege separation folder.
  ::mkdir("/run/sshd", 0755);
  run_output("ssh-keygen -q -t ed25519 -N '' -f " + dir_ + "/host_key 2>&1");
  // Starts out empty; sshd reads the file at each login, so keys added while it runs count without
  // a restart.
  std::ofstream(dir_ + "/authorized_keys").close();
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = free_loopback_port();
    // Opening the file truncates it, so each attempt writes a whole new configuration with its own
    // port.
    std::ofstream cfg(dir_ + "/sshd_config");
    // Root may log in, but by key only: `client_args` uses the root account of this machine.
    cfg << "Port " << port_ << "\n"
        << "ListenAddress 127.0.0.1\n"
        << "HostKey " << dir_ << "/host_key\n"
        << "PidFile " << dir_ << "/sshd.pid\n"
        << "AuthorizedKeysFile " << dir_ << "/authorized_keys\n"
        << "StrictModes no\nUsePAM no\nPasswordAuthentication no\n"
        << "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
        << "PermitRootLogin prohibit-password\nLogLevel VERBOSE\n";
    // sshd starts its sessions with an environment of its own: the
    // harness's time zone is handed on, as the machine's own would be.
    if (const char* tz = std::getenv("TZ")) cfg << "SetEnv TZ=" << tz << "\n";
    // The block has to come last: a Match block runs to the next Match or the end of the file, so
    // a global setting written after it would become part of it.
    cfg << match_block;
    // Closed before the spawn, so that the buffered text is on disk when sshd reads it.
    cfg.close();
    // With -D sshd does not detach, so this pid stays the listener's; -e sends its messages to
    // stderr, and so to the file that `log` reads.
    const pid_t pid = spawn_in_group({"/usr/sbin/sshd", "-D", "-e", "-f", dir_ + "/sshd_config"},
                                     dir_ + "/sshd.log", /*append=*/false);
    const std::string listening = "Server listening on 127.0.0.1 port " + std::to_string(port_);
    if (started(pid, [&] { return log().find(listening) != std::string::npos; }, 20)) pid_ = pid;
  }
  if (pid_ < 0) ADD_FAILURE() << "sshd did not start:\n" << log();
}

SshServer::~SshServer() {
  if (pid_ > 0) {
    // sshd's session processes leave its process group: stop them by the
    // listener first, then whatever is left of the group.
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::kill(-pid_, SIGKILL);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Makes a key pair, lists its public half and returns the private key's path. Options go in front
// of the key, as authorized_keys wants them: "no-pty" gives a line starting "no-pty ssh-ed25519".
std::string SshServer::add_client_key(const std::string& name, const std::string& options) {
  const std::string key = dir_ + "/" + name;
  run_output("ssh-keygen -q -t ed25519 -N '' -C " + name + " -f " + key + " 2>&1");
  std::ofstream(dir_ + "/authorized_keys", std::ios::app)
      << (options.empty() ? "" : options + " ") << read_whole(key + ".pub");
  return key;
}

// ssh-keygen prints a line such as "256 SHA256:abc first (ED25519)"; the part from "SHA256:" up to
// the next space is returned, here "SHA256:abc". It is empty when no fingerprint was printed.
std::string SshServer::fingerprint(const std::string& key_path) const {
  const std::string out = run_output("ssh-keygen -l -E sha256 -f " + key_path + ".pub");
  const size_t a = out.find("SHA256:");
  return a == std::string::npos ? std::string() : out.substr(a, out.find(' ', a) - a);
}

// Keeps the machine's own ssh setup out: no config file, no other keys from an agent, no prompts.
// Each server makes a new host key, so host key checking is off and nothing is remembered. -tt
// forces a pty on the far side.
std::vector<std::string> SshServer::client_args(const std::string& key) const {
  return {"-tt", "-F", "/dev/null", "-i", key, "-p", std::to_string(port_),
          "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
          "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
          "-o", "LogLevel=ERROR", "root@127.0.0.1"};
}

std::string SshServer::log() const { return read_whole(dir_ + "/sshd.log"); }

Xinetd::Xinetd(const std::string& service) {
  char tmpl[] = "/tmp/rb-host-xinetd-XXXXXX";
  dir_ = ::mkdtemp(tmpl);
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = free_loopback_port();
    // A fresh copy for each attempt, because the replacement below removes the port line it
    // searches for.
    std::string conf = service;
    const size_t at = conf.find("port            = 2323");
    if (at == std::string::npos) {
      ADD_FAILURE() << "the xinetd recipe has no port line";
      return;
    }
    // 22 is the length of the text searched for above. The added bind line keeps the service on
    // loopback.
    conf.replace(at, 22, "port            = " + std::to_string(port_) + "\n    bind            = 127.0.0.1");
    // xinetd starts its servers with no environment: the harness's time
    // zone is handed on, as the machine's own would be.
    std::ofstream(dir_ + "/xinetd.conf") << "defaults\n{\n    log_type = FILE " << dir_
                                         << "/xinetd.log\n    passenv = TZ\n}\n" << conf;
    const pid_t pid = spawn_in_group({"/usr/sbin/xinetd", "-dontfork", "-stayalive", "-f", dir_ + "/xinetd.conf",
                                      "-pidfile", dir_ + "/xinetd.pid"},
                                     dir_ + "/stderr.log", /*append=*/false);
    // Ready once it listens on the port.
    const std::string listening = "ss -Htln 'sport = :" + std::to_string(port_) + "'";
    if (started(pid, [&] { return run_output(listening).find("LISTEN") != std::string::npos; }, 50)) pid_ = pid;
  }
  if (pid_ < 0) ADD_FAILURE() << "xinetd did not start:\n" << log();
}

Xinetd::~Xinetd() {
  if (pid_ > 0) stop_group(pid_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string Xinetd::log() const { return read_whole(dir_ + "/stderr.log") + read_whole(dir_ + "/xinetd.log"); }

HostCaller::HostCaller(int port, bool telnet) : telnet_(telnet), screen_(24, 80, Terminal::Input::Cp437) {
  fd_ = dial_loopback(port);
  // The object stays usable after a failed connect: with `fd_` negative, `send` and the wait
  // methods report a closed connection.
  if (fd_ < 0) {
    ADD_FAILURE() << "connect to port " << port << ": " << std::strerror(errno);
    return;
  }
  if (telnet_) send("\xff\xfd\x1f");  // IAC DO NAWS: a request of the client's own
}

HostCaller::HostCaller(int port, bool telnet, const std::string& from, const std::string& to)
    : telnet_(telnet), screen_(24, 80, Terminal::Input::Cp437) {
  fd_ = dial_from(from, to, port);
  if (fd_ < 0) {
    ADD_FAILURE() << "connect from " << from << " to " << to << " port " << port << ": " << std::strerror(errno);
    return;
  }
  if (telnet_) send("\xff\xfd\x1f");
}

HostCaller::~HostCaller() { hang_up(); }

// May be called repeatedly. The -1 is the mark of a closed connection that the other methods test,
// and it keeps the destructor from closing a descriptor number that may since have been given out
// again.
void HostCaller::hang_up() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Splits a telnet stream into screen data and commands. The bytes "A", 255, 251, 1, "B" put "AB"
// on the screen, store the three-byte command and send back 255, 253, 1. `raw_` keeps the bytes as
// they came.
void HostCaller::on_bytes(std::string_view b) {
  raw_.append(b);
  if (!telnet_) {
    screen_.feed(b);
    answer_terminal_queries();
    return;
  }
  // A command may be cut by the end of a read. If one read ends in 255, 251 and the next starts
  // with 1, the first two bytes wait in `pending_` and are joined with the third here.
  std::string in = pending_ + std::string(b);
  pending_.clear();
  std::string data;
  size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c != 255) {
      data += in[i++];
      continue;
    }
    if (i + 1 >= in.size()) break;
    const auto verb = static_cast<unsigned char>(in[i + 1]);
    // Within telnet data a byte of 255 is sent doubled, so the pair stands for one.
    if (verb == 255) {
      data += '\xff';
      i += 2;
    } else if (verb >= 251) {
      // Verbs 251 to 254 (WILL, WONT, DO, DONT) carry an option byte; without it the command waits
      // for the next read.
      if (i + 2 >= in.size()) break;
      const std::string cmd = in.substr(i, 3);
      commands_.push_back(cmd);
      // The client's side: accept the server's ECHO and SGA, refuse the rest.
      const auto opt = static_cast<unsigned char>(in[i + 2]);
      // Only WILL is answered: DO (253) for options 1 and 3, DONT (254) for others. WONT, DO and
      // DONT are just recorded.
      if (verb == 251) {
        const char answer = (opt == 1 || opt == 3) ? '\xfd' : '\xfe';
        const char reply[] = {'\xff', answer, static_cast<char>(opt)};
        ::send(fd_, reply, 3, MSG_NOSIGNAL);
      }
      i += 3;
    } else {
      i += 2;
    }
  }
  pending_ = in.substr(i);
  screen_.feed(data);
  answer_terminal_queries();
}

void HostCaller::answer_terminal_queries() {
  // A real terminal answers what it is asked (cursor position, attributes).
  const std::string& a = screen_.answers();
  // The screen's answers pile up in one string, and `answered_` is how much of it has been sent.
  // With 6 sent and 10 present, only the last 4 go out.
  if (a.size() > answered_) {
    std::string reply = a.substr(answered_);
    answered_ = a.size();
    // Each 255 is doubled for telnet; stepping by 2 passes over the pair, which would otherwise be
    // doubled again without end.
    if (telnet_)
      for (size_t p = 0; (p = reply.find('\xff', p)) != std::string::npos; p += 2) reply.insert(p, 1, '\xff');
    ::send(fd_, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
}

// Waits up to the timeout for the first bytes, then reads on until the socket has no more. End of
// stream or a real error hangs up, which the waiting methods see as a negative `fd_`.
void HostCaller::pump(int timeout_ms) {
  if (fd_ < 0) return;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      on_bytes(std::string_view(buf, static_cast<size_t>(n)));
      continue;
    }
    // The sign is tested first because recv() leaves errno alone when it returns 0 at end of
    // stream.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    hang_up();
    return;
  }
}

::testing::AssertionResult HostCaller::send(std::string_view bytes) {
  if (fd_ < 0) return ::testing::AssertionFailure() << "the connection is closed\n" << dump();
  const auto deadline = after(10);
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return ::testing::AssertionFailure() << "send: " << std::strerror(errno) << "\n" << dump();
    } else {
      if (ms_left(deadline) == 0) return ::testing::AssertionFailure() << "send timed out\n" << dump();
      // Reading while the send buffer is full matters: a host blocked on its own output would
      // never get to read ours, and both sides would stand still.
      pump(10);
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult HostCaller::wait_for(const std::function<bool()>& done, double timeout,
                                                std::string_view what) {
  const auto deadline = after(timeout);
  for (;;) {
    // Tested before the closed and timeout checks, so a last screen that arrived together with the
    // close still counts.
    if (done()) return ::testing::AssertionSuccess();
    if (fd_ < 0) return ::testing::AssertionFailure() << "closed while waiting for " << what << "\n" << dump();
    const int left = ms_left(deadline);
    if (left == 0) return ::testing::AssertionFailure() << "timed out waiting for " << what << "\n" << dump();
    pump(left);
  }
}

::testing::AssertionResult HostCaller::wait_for_text(std::string_view text, double timeout) {
  const std::string t(text);
  return wait_for([&] { return screen_.contains(t); }, timeout, "\"" + t + "\"");
}

::testing::AssertionResult HostCaller::wait_closed(double timeout) {
  const auto deadline = after(timeout);
  auto next_key = std::chrono::steady_clock::now();
  while (fd_ >= 0) {
    int left = ms_left(deadline);
    if (left == 0) return ::testing::AssertionFailure() << "the connection stayed open\n" << dump();
    // The caller has read the closing screen: a key ends the door's pause
    // (again after a while, should the first have come before it began).
    if (std::chrono::steady_clock::now() >= next_key && shows_closing_screen(screen_)) {
      ::send(fd_, " ", 1, MSG_NOSIGNAL);
      next_key = after(0.5);
    }
    // Sleeps no longer than until the next key is due: with 20 s left and the key due in 500 ms,
    // the wait is at most 501 ms. Once a key is due but the closing screen is not up, the wait is
    // 1 ms.
    left = std::min(left, ms_left(next_key) + 1);
    pump(left);
  }
  return ::testing::AssertionSuccess();
}

std::string HostCaller::dump() const { return "caller's screen:\n" + screen_.dump(); }

::testing::AssertionResult to_menu(HostCaller& c, const DoorFolder& f) {
  const Steps steps(f.node, f.cfg);
  const std::string menu = steps.lib.signature(25, steps.macros);
  if (auto r = c.wait_for([&] { return c.screen().contains("Press Any Key") || c.screen().contains(menu); }, 20,
                          "the door's title");
      !r)
    return r;
  // The key goes out only when the title was seen without the menu; otherwise the menu itself
  // would receive the space.
  if (!c.screen().contains(menu))
    if (auto r = c.send(" "); !r) return r;
  return c.wait_for([&] { return c.screen().contains(menu); }, 30, "the opening menu");
}

// Opens the connections one after another from the given source address. The port in `from` stays
// 0, so the system picks one for each. The three vectors grow together and share one index.
Crowd::Crowd(int port, int count, const std::string& source) {
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ADD_FAILURE() << "connection " << i << " from " << source << ": " << std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    fds_.push_back(fd);
    got_.emplace_back();
    closed_.push_back(false);
  }
}

// `closed_` only marks that the far side has ended; every descriptor stays open until here.
Crowd::~Crowd() {
  for (int fd : fds_) ::close(fd);
}

void Crowd::pump(int timeout_ms) {
  std::vector<pollfd> p;
  for (size_t i = 0; i < fds_.size(); ++i)
    if (!closed_[i]) p.push_back({fds_[i], POLLIN, 0});
  if (p.empty() || ::poll(p.data(), p.size(), timeout_ms) <= 0) return;
  // `p` leaves out the closed connections, so `k` counts separately. With the middle one of three
  // closed, `p` has two entries and connection 2 is at p[1].
  for (size_t i = 0, k = 0; i < fds_.size(); ++i) {
    if (closed_[i]) continue;
    if (p[k++].revents == 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fds_[i], buf, sizeof buf);
    if (n > 0) got_[i].append(buf, static_cast<size_t>(n));
    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) closed_[i] = true;
  }
}

// Returns how many connections received the text. It stops early once each one has it or is
// closed: of five, three with the text and two closed give 3 at once.
int Crowd::wait_for_text(const std::string& text, double timeout) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(timeout * 1000));
  auto count = [&] {
    int n = 0, settled = 0;
    for (size_t i = 0; i < fds_.size(); ++i) {
      const bool has = got_[i].find(text) != std::string::npos;
      n += has;
      settled += has || closed_[i];
    }
    return std::make_pair(n, settled == size());
  };
  while (!count().second && std::chrono::steady_clock::now() < end) pump(100);
  return count().first;
}

int Crowd::wait_closed(double timeout) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(timeout * 1000));
  auto count = [&] { return static_cast<int>(std::count(closed_.begin(), closed_.end(), true)); };
  while (count() < size() && std::chrono::steady_clock::now() < end) pump(100);
  return count();
}

::testing::AssertionResult wait_node_free(const DoorFolder& f, int node, int timeout_seconds) {
  const std::string path = f.node.file("nodes/" + std::to_string(node) + "/NODE.LCK");
  // A child blocks on the node's lock until it is let go; an alarm ends
  // the wait.
  const pid_t pid = ::fork();
  // The child leaves through _exit(), so it neither runs the test program's exit handlers nor
  // flushes output buffers copied from the parent.
  if (pid == 0) {
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(static_cast<unsigned>(timeout_seconds));
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) ::_exit(errno == ENOENT ? 0 : 2);  // never taken
    // Zeroed fields matter: start and length 0 cover the whole file, and an open file description
    // lock requires l_pid to be 0. The lock goes away when the child exits, so the node is left
    // free.
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    ::_exit(::fcntl(fd, F_OFD_SETLKW, &l) == 0 ? 0 : 3);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return ::testing::AssertionFailure() << "no child to wait";
  // A child ended by the alarm did not exit normally, so WIFEXITED is false and the wait is
  // reported as a failure.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "node " << node << " still taken after " << timeout_seconds << " s";
}

::testing::AssertionResult quit_from_menu(HostCaller& c) {
  if (auto r = c.send("4"); !r) return r;
  if (auto r = c.wait_for_text("Y", 10); !r) return r;
  if (auto r = c.send("Y"); !r) return r;
  // `wait_closed` also presses the key that ends the closing screen's pause.
  return c.wait_closed(30);
}

}  // namespace e2e

#endif  // RB_HOST_BINARY
