// ratlbone-host: one call of the door without a BBS. A server that listens
// starts it per connection with the caller on standard input/output.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>

#include <sodium.h>

#include "host/accounts.h"
#include "host/boards.h"
#include "host/call_log.h"
#include "host/caller_address.h"
#include "host/caller_line.h"
#include "host/door32.h"
#include "host/door_run.h"
#include "host/node_lock.h"
#include "host/options.h"
#include "host/relay.h"
#include "host/rlogin_call.h"
#include "host/sign_in.h"
#include "host/ssh_logins.h"
#include "host/signin_reader.h"
#include "host/ssh_key.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace {

using namespace rb::host;

// Where the call comes from: the socket's peer, or sshd's SSH_CONNECTION
// ("client port server port"). The address alone is what wrong passwords
// are counted against; the text, with the port, goes to the log.
struct Peer {
  std::string address;
  std::string text;
};

Peer peer_of(Via via) {
  if (via == Via::Ssh) {
    const char* c = std::getenv("SSH_CONNECTION");
    if (!c) return {"", "ssh"};
    const std::string s = c;
    const size_t sp = s.find(' ');
    const size_t sp2 = sp == std::string::npos ? sp : s.find(' ', sp + 1);
    if (sp2 == std::string::npos) return {"", log_safe(s)};
    const std::string port = s.substr(sp + 1, sp2 - sp - 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
      return {"", log_safe(s)};
    return {"", peer_text(s.substr(0, sp), std::stoi(port))};
  }
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getpeername(0, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {"", "a non-socket"};
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<sockaddr_in*>(&a);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<sockaddr_in6*>(&a);
    ::inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
    port = ntohs(in->sin6_port);
  } else {
    return {"", "a local socket"};
  }
  return {plain_address(host), peer_text(host, port)};
}

// RATLBONE.CFG's line 2: multi-node on.
bool multi_node_on(const std::string& door_dir) {
  const std::vector<std::string> lines = rb::split_lines(rb::read_file(door_dir + "/RATLBONE.CFG"));
  if (lines.size() < 2) return false;
  const std::string& l = lines[1];
  const size_t b = l.find_first_not_of(' ');
  return b != std::string::npos && (l[b] == 'Y' || l[b] == 'y');
}

// The door's environment: fixed, with only what the sysop set for it.
std::vector<std::string> door_environment(Via via) {
  std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin"};
  const char* keep[] = {"TZ", "RATLBONE_MONO", "RATLBONE_CONSOLE"};
  for (const char* k : keep) {
    // Over ssh the client may send variables of its own: only TZ is kept.
    if (via == Via::Ssh && std::string(k) != "TZ") continue;
    if (const char* v = std::getenv(k)) env.push_back(std::string(k) + "=" + v);
  }
  return env;
}

std::string read_small_file(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return {};
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 65536) text.append(buf, n);
  std::fclose(f);
  return text;
}

int serve_call(const Options& o, CallLog& log);

int serve(const Options& o) {
  CallLog log(via_name(o.via), peer_of(o.via).text);
  try {
    return serve_call(o, log);
  } catch (const NoRoom& e) {
    // A crowd past what the machine can seat: told as a full house.
    CallerLine line(0, 1);
    line.set_deadline(CallerLine::Clock::now() + std::chrono::seconds(5));
    return refuse_call(line, log, std::string("no room: ") + e.what(), kTablesFull);
  } catch (const std::exception& e) {
    // A file that cannot be read or written: the call ends, the log says why.
    CallerLine(0, 1).send("\r\nSorry, the door is out of order. Please tell the sysop.\r\n");
    log.refused(std::string("error: ") + e.what());
    log.write();
    return 1;
  }
}

constexpr int kHandshakeSeconds = 5;

int64_t wall_clock() { return static_cast<int64_t>(std::time(nullptr)); }

int serve_call(const Options& o, CallLog& log) {
  // Over ssh standard error reaches the caller too (their pty, or the
  // session's error stream): the log goes to syslog.
  const bool quiet = o.via == Via::Ssh || stderr_is_caller();
  if (quiet) log.use_syslog();
  CallerLine line(0, 1);
  // Until the sign-in sets its own, a caller who does not read is given
  // the no-input limit for what is said first.
  line.set_deadline(CallerLine::Clock::now() + std::chrono::seconds(o.login_timeout));
  SignInReader reader(o.via == Via::Telnet);
  Prompter prompter(line, reader, o.login_timeout);
  auto refuse = [&](const std::string& why, const std::string& to_caller) {
    return refuse_call(line, log, why, to_caller);
  };
  const std::string busy = kTablesFull;
  const std::string all_busy = "all " + std::to_string(o.nodes) + " nodes busy";

  // The telnet client goes into character mode before anything is shown.
  line.send(reader.greeting());

  char real[PATH_MAX];
  if (!::realpath(o.door_dir.c_str(), real)) return refuse("no door folder", "The door is not set up here.\r\n");
  const std::string dir = real;
  if (!rb::file_exists(dir + "/RATLBONE.CFG"))
    return refuse("no RATLBONE.CFG in the door folder", "The door is not set up here.\r\n");
  if (o.nodes > 1 && !multi_node_on(dir)) {
    const std::string msg = "ratlbone-host: " + std::to_string(o.nodes) +
                            " nodes need multi-node on (line 2 of RATLBONE.CFG is not Y)";
    if (!quiet) std::fprintf(stderr, "%s\n", msg.c_str());
    return refuse("multi-node is off",
                  "This door is set up for one node only; the sysop must turn multi-node on.\r\n");
  }
  const std::string door = door_beside_host();
  if (door.empty()) return refuse("no ratlbone beside the host", "The door is not installed here.\r\n");

  // The callers' accounts (ssh with accounts of their own) and the
  // services share the door folder through its group, so what any of them
  // creates (nodes, player file, bulletins) must stay writable for the
  // next, whatever umask the server gives. RATLBONE.ACC and the files of
  // counts are made mode 600 regardless.
  const mode_t mask = ::umask(0);
  ::umask(mask & ~S_IRWXG);

  Accounts accounts(dir, o.hashes > 0 ? o.hashes : hashes_fitting_machine());
  Guard guard(dir, accounts.lock_path(), o.guard);
  const std::string address = o.via == Via::Ssh ? std::string() : peer_of(o.via).address;
  // Behind a front every caller shares its address: only the names count.
  const bool front = o.fronts.holds(address);
  const std::string net = front ? std::string() : address_net(address);
  if (o.via != Via::Ssh && guard.address_locked(net, wall_clock()) > 0)
    return refuse("address locked", kAddressLocked);
  if (o.via == Via::Rlogin) {
    RloginCall call;
    call.dir = dir;
    call.boards = o.boards.empty() ? dir + "/RATLBONE.BRD" : o.boards;
    call.door = door;
    call.env = door_environment(o.via);
    call.quiet = quiet;
    call.nodes = o.nodes;
    call.minutes = o.minutes;
    // A board's client sends the handshake as it connects: a few seconds
    // are plenty, and a connection that sends none holds its slot no longer.
    call.handshake_seconds = std::min(o.login_timeout, kHandshakeSeconds);
    call.key_seconds = o.login_timeout;
    // A call no board vouches for counts against its address as a wrong
    // password does; a board's own key from elsewhere counts against the
    // board (its tag), and a wrong key from a front against the front's
    // board calls alone: neither ever locks the address, so a tunnel's
    // real boards are never refused for someone else's wrong keys.
    call.on_refused = [&](const std::string&, const std::string& tag) {
      const std::string label = !tag.empty() ? "board " + tag : front ? "rlogin via " + address : std::string();
      const Strike s = guard.count_wrong_key(label, label.empty() ? net : std::string(), wall_clock());
      return s.address_locked ? "; locked " + net : s.name_locked ? "; locked " + label : std::string();
    };
    return serve_rlogin(call, line, log);
  }

  if (o.via == Via::Ssh && !::isatty(0))
    return refuse("no terminal", "Rattle-Bones needs a terminal: connect with ssh -t.\r\n");

  // Said at once; but a node is only taken once the caller has a name, so
  // connections that never sign in hold none.
  if (NodeLock::take_lowest(dir, o.nodes).node() == 0) return refuse(all_busy, busy);

  SignInResult who;
  if (o.via == Via::Ssh && !o.keys) {
    const passwd* pw = ::getpwuid(::getuid());
    if (!pw || !valid_name(pw->pw_name) || is_board_player_name(pw->pw_name))
      return refuse("login name unfit as a player name", "Your login name cannot be a player's name.\r\n");
    who = {true, pw->pw_name, false, {}};
  } else if (o.via == Via::Ssh) {
    const char* auth = std::getenv("SSH_USER_AUTH");
    const std::optional<std::string> fp = auth ? key_fingerprint(read_small_file(auth)) : std::nullopt;
    if (!fp)
      return refuse("no public key (ExposeAuthInfo off?)", "Please sign in with an SSH key.\r\n");
    line.make_raw();
    const SshLogins logins(dir);
    who = sign_in_with_key(prompter, accounts, *fp, &logins);
  } else {
    const Guarded g{guard, net, wall_clock, [&](const std::string& what) { log.note(what); }};
    const SshLogins logins(dir);
    who = sign_in_with_password(prompter, accounts, g,
                                [] { std::this_thread::sleep_for(std::chrono::seconds(1)); }, &logins);
  }
  if (!who.ok) {
    if (prompter.idle() && !line.stalled()) line.send("\r\nNo answer. Goodbye.\r\n");
    return refuse(who.why, "");
  }
  line.restore();
  // What signing in used (the counts' database, the hash's work) goes back
  // to the system: the host stays beside the door for the whole call.
  guard.close();
  ::malloc_trim(0);
  // One account, one call: a second call of a name in play takes no node.
  NameHold hold = NameHold::take(dir, who.name);
  if (!hold.held()) {
    line.set_deadline(CallerLine::Clock::now() + std::chrono::seconds(o.login_timeout));
    return refuse("\"" + log_safe(who.name) + "\" already at a table", kAlreadyAtATable);
  }
  NodeLock node = NodeLock::take_lowest(dir, o.nodes);
  if (node.node() == 0) {
    line.set_deadline(CallerLine::Clock::now() + std::chrono::seconds(o.login_timeout));
    return refuse(all_busy, busy);
  }
  log.node(node.node());
  log.signed_in(who.name, who.is_new);
  // The login name is taken for every way in once it has played.
  if (o.via == Via::Ssh && !o.keys) accounts.hold_ssh_name(who.name);

  DropInfo drop;
  drop.telnet = o.via == Via::Telnet;
  drop.handle = 3;
  drop.name = who.name;
  drop.minutes = o.minutes;
  drop.node = node.node();
  const std::string drop_path = write_door32(dir, drop);

  DoorCall call;
  call.binary = door;
  call.dir = dir;
  call.args = {drop_path};
  if (o.via == Via::Telnet) call.args.push_back("TELNET");
  call.args.push_back("AUTO");
  call.caller_fd = 0;
  call.env = door_environment(o.via);
  call.stderr_to_null = quiet;
  // A socket call goes through the host, which lets go of a caller who
  // signed in and never pressed a key at the title. (An ssh caller's pty
  // is the door's own: their login is the system's, not a stranger's.)
  std::optional<Relay> relay;
  if (o.via != Via::Ssh) {
    relay.emplace(0, 1, [](std::string_view b) { return std::string(b); }, std::string());
    if (relay->door_fd() < 0) return refuse("no socket pair for the door: " + std::string(std::strerror(errno)), busy);
    relay->want_key_within(o.login_timeout * 1000, o.via == Via::Telnet);
    call.caller_fd = relay->door_fd();
  }
  if (!relay) {
    log.door_status(run_door(call));
  } else if (const pid_t pid = start_door(call); pid < 0) {
    return refuse("the door could not start: " + std::string(std::strerror(errno)), kTablesFull);
  } else {
    log.door_status(relay->carry(pid));
    if (relay->no_key()) line.send("\r\nNo answer. Goodbye.\r\n");
  }
  // The node and the name are free before the host waits for the caller
  // to close: one who calls straight back finds them.
  hold = NameHold();  // the name first: a node free means the name is too
  node = NodeLock();
  log.write();
  line.set_deadline(CallerLine::Clock::now() + std::chrono::seconds(2));
  line.finish(2000);
  return 0;
}

// A host that cannot start still has a caller on its line (a socket, or
// sshd's session): they get one plain line, and the sysop the reason.
void tell_caller_not_set_up() {
  struct stat st {};
  const bool caller = (::fstat(1, &st) == 0 && S_ISSOCK(st.st_mode)) || std::getenv("SSH_CONNECTION");
  if (!caller) return;
  CallerLine line(0, 1);
  line.set_deadline(CallerLine::Clock::now() + std::chrono::seconds(5));
  line.send("The door is not set up right; please tell the sysop.\r\n");
  line.finish(2000);
}

// The reason a host could not start: on standard error, or in syslog when
// that is the caller's line.
void report(const std::string& why) {
  if (stderr_is_caller()) {
    ::openlog("ratlbone-host", LOG_PID, LOG_DAEMON);
    ::syslog(LOG_ERR, "cannot start: %s", why.c_str());
    ::closelog();
    return;
  }
  std::fprintf(stderr, "ratlbone-host: %s\n", why.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Parsed p = parse_options(args);
  switch (p.action) {
    case Parsed::Action::Help:
      std::fputs(help_text().c_str(), stdout);
      return 0;
    case Parsed::Action::Version:
      std::fputs(version_text().c_str(), stdout);
      return 0;
    case Parsed::Action::Error:
      report(p.error + " (see ratlbone-host --help)");
      tell_caller_not_set_up();
      return 2;
    case Parsed::Action::Run:
      break;
  }
  if (const std::string unfit = hashes_unfit(p.options.hashes, available_memory()); !unfit.empty()) {
    report(unfit);
    tell_caller_not_set_up();
    return 2;
  }
  rb::install_signal_handlers();
  if (sodium_init() < 0) {
    report("libsodium would not start");
    tell_caller_not_set_up();
    return 1;
  }
  try {
    return serve(p.options);
  } catch (const std::exception& e) {
    if (!stderr_is_caller()) std::fprintf(stderr, "ratlbone-host: %s\n", e.what());
    return 1;
  }
}
