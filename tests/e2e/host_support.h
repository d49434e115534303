#pragma once
// Whole-process tests of ratlbone-host behind real servers: an inetd-style
// listener (systemd-socket-activate --inetd -a) on a free loopback port, and
// a caller that connects over TCP, speaks telnet as a client does (or raw
// bytes), and reads the screen through libvterm.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/node_dir.h"
#include "e2e/support/terminal.h"

namespace e2e {

// A door folder for the host: the build's screens, a configuration (multi-node
// as asked) and nothing else.
struct DoorFolder {
  explicit DoorFolder(bool multi_node = false) {
    cfg = node.config();
    if (multi_node) cfg[1] = "Y";
    node.write_config(cfg);
  }
  std::string path() const { return node.path(); }
  NodeDir node;
  ConfigLines cfg;
};

// systemd-socket-activate running `ratlbone-host ARGS` per connection. Every
// process it starts (the hosts and their doors) shares its process group and
// is stopped with it. Their standard error is collected in one file.
class InetdServer {
 public:
  // `umask` is the one the listener and its calls run with (a unit's UMask=).
  explicit InetdServer(std::vector<std::string> host_args, mode_t umask = 022);
  // Listening on `listen` ("127.0.0.1", or "[::]" for a dual-stack socket),
  // each host started with `env` added to its environment (libfaketime's).
  InetdServer(std::vector<std::string> host_args, const std::string& listen, std::vector<std::string> env);
  ~InetdServer();
  InetdServer(const InetdServer&) = delete;
  InetdServer& operator=(const InetdServer&) = delete;

  int port() const { return port_; }
  std::string log() const;
  // Until the log holds `text` `count` times.
  ::testing::AssertionResult wait_for_log(std::string_view text, double timeout = 10, int count = 1);

 private:
  void start(std::vector<std::string> host_args, mode_t umask, const std::string& listen,
             const std::vector<std::string>& env);
  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
  std::string log_path_;
};

// A recipe of contrib/ with the given replacements made (paths, ports, users).
std::string recipe(const std::string& name, const std::vector<std::pair<std::string, std::string>>& edits);

// A real OpenSSH server on a free loopback port with its own host key and
// configuration in a temporary folder, ending with `match_block` (a recipe
// of contrib/sshd/). Keys made by add_client_key() are in its
// authorized_keys file.
class SshServer {
 public:
  explicit SshServer(const std::string& match_block);
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  int port() const { return port_; }
  // A new client key pair, authorised (with `options` before it on its
  // authorized_keys line, if any); returns the private key's path.
  std::string add_client_key(const std::string& name, const std::string& options = "");
  // `ssh-keygen -lf` on the key's public half: its SHA256 fingerprint.
  std::string fingerprint(const std::string& key_path) const;
  // The arguments of a real ssh client that signs in with `key` on a pty.
  std::vector<std::string> client_args(const std::string& key) const;
  std::string log() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
};

// The ExecStart line of a systemd service recipe as the host's arguments,
// with the door folder replaced.
std::vector<std::string> exec_start_args(const std::string& unit, const std::string& folder);

// Runs a command and returns its standard output (empty on failure).
std::string run_output(const std::string& command);

// xinetd in the foreground with one service (a recipe of contrib/xinetd/),
// its port replaced by a free loopback one.
class Xinetd {
 public:
  // `service` is the recipe with everything but the port filled in; the
  // port line is set here.
  explicit Xinetd(const std::string& service);
  ~Xinetd();
  Xinetd(const Xinetd&) = delete;
  Xinetd& operator=(const Xinetd&) = delete;
  int port() const { return port_; }
  std::string log() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
};

class HostCaller {
 public:
  // Connects to 127.0.0.1:port. A telnet caller answers the server's offers
  // as a client in character mode does (DO ECHO, DO SGA) and asks for NAWS.
  HostCaller(int port, bool telnet);
  // From the local address `from` to `to` ("127.0.0.66" to "::1" ...).
  HostCaller(int port, bool telnet, const std::string& from, const std::string& to = "127.0.0.1");
  ~HostCaller();
  HostCaller(const HostCaller&) = delete;
  HostCaller& operator=(const HostCaller&) = delete;

  Terminal& screen() { return screen_; }
  // Every byte received, telnet commands included.
  const std::string& raw() const { return raw_; }
  // The telnet commands received, each as its three bytes.
  const std::vector<std::string>& commands() const { return commands_; }

  ::testing::AssertionResult send(std::string_view bytes);
  ::testing::AssertionResult wait_for(const std::function<bool()>& done, double timeout, std::string_view what);
  ::testing::AssertionResult wait_for_text(std::string_view text, double timeout = 10);
  // Until the server closes the connection.
  ::testing::AssertionResult wait_closed(double timeout = 10);
  bool closed() const { return fd_ < 0; }
  void hang_up();
  std::string dump() const;

 private:
  void pump(int timeout_ms);
  void on_bytes(std::string_view b);
  void answer_terminal_queries();
  int fd_ = -1;
  size_t answered_ = 0;
  bool telnet_;
  Terminal screen_;
  std::string raw_;
  std::string pending_;
  std::vector<std::string> commands_;
};

// How many times `needle` stands in `hay`.
inline int count(const std::string& hay, std::string_view needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// Waits for the n-th appearance of a prompt in what the caller received.
inline ::testing::AssertionResult wait_for_prompt(HostCaller& c, std::string_view text, int n, double timeout) {
  const std::string t(text);
  return c.wait_for([&] { return count(c.raw(), t) >= n; }, timeout, "prompt \"" + t + "\"");
}

// Connections that send nothing (or only what a test sends), opened at
// full speed from one loopback address: a flood, or callers who walk away.
class Crowd {
 public:
  // `count` connections to 127.0.0.1:port from `source` (any 127/8 address).
  Crowd(int port, int count, const std::string& source = "127.0.0.1");
  ~Crowd();
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;
  int size() const { return static_cast<int>(fds_.size()); }
  // Until every connection has received `text` or been closed; how many
  // received it.
  int wait_for_text(const std::string& text, double timeout);
  // Until every connection is closed by the far side; how many are.
  int wait_closed(double timeout);

 private:
  std::vector<int> fds_;
  std::vector<std::string> got_;
  std::vector<bool> closed_;
  void pump(int timeout_ms);
};

// From the door's title to its opening menu.
::testing::AssertionResult to_menu(HostCaller& c, const DoorFolder& f);

// Until node `node` of the folder is free (its call's host and door have
// let go), waiting on the lock itself.
::testing::AssertionResult wait_node_free(const DoorFolder& f, int node, int timeout_seconds = 30);

// Leaves the door from its menu, so the record is written, and waits for
// the host to hang up.
::testing::AssertionResult quit_from_menu(HostCaller& c);

}  // namespace e2e
