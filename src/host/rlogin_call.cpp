/*
 * Serves one rlogin call from handshake to goodbye. The handshake gives a key and a user name; the
 * key and the peer's address pick the board, and the board and the user name make the player's
 * name. Only then are the name and a node held, the drop file written for that node, and the door
 * started with a relay between it and the caller. Each step needs what the one before it found,
 * and a failed step ends the call through the same refusal, with one text for the log and another
 * for the caller.
 */
#include "host/rlogin_call.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <sodium.h>

#include "host/accounts.h"
#include "host/boards.h"
#include "host/door32.h"
#include "host/door_run.h"
#include "host/node_lock.h"
#include "host/relay.h"
#include "host/rlogin.h"

namespace rb::host {

// Empty when the descriptor has no peer, as with a pipe or terminal, or when the peer is neither
// IPv4 nor IPv6.
std::string peer_address(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
  char host[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, host, sizeof host);
  } else if (a.ss_family == AF_INET6) {
    const in6_addr& in = reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr;
    // An IPv4 caller on a dual-stack socket shows up as a mapped IPv6 address. Its last four bytes
    // are written as plain IPv4, so one caller has the same text on either kind of socket.
    if (IN6_IS_ADDR_V4MAPPED(&in))
      ::inet_ntop(AF_INET, &in.s6_addr[12], host, sizeof host);
    else
      ::inet_ntop(AF_INET6, &in, host, sizeof host);
  }
  return host;
}

namespace {

// Reads the handshake until it is whole, bad, or the time is up.
bool read_handshake(CallerLine& line, HandshakeReader& reader, int seconds) {
  using Clock = std::chrono::steady_clock;
  // One deadline for the whole handshake: a client that sends a byte now and then does not get
  // more time with each.
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::string bytes;
  while (reader.state() == HandshakeReader::State::More) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    bytes.clear();
    if (line.receive(bytes, static_cast<int>(left)) == CallerLine::Got::Gone) return false;
    reader.feed(bytes);
  }
  // True for a bad handshake as well as a whole one; the caller has to look at the reader's state.
  return true;
}

}  // namespace

int serve_rlogin(const RloginCall& call, CallerLine& line, CallLog& log) {
  auto refuse = [&](const std::string& why, const std::string& to_caller) {
    return refuse_call(line, log, why, to_caller);
  };

  HandshakeReader reader;
  if (!read_handshake(line, reader, call.handshake_seconds))
    return refuse(line.gone() ? "hung up" : "no rlogin handshake in time", "");
  if (reader.state() == HandshakeReader::State::Bad)
    return refuse("bad rlogin handshake: " + reader.fault(), "This port speaks rlogin only.\r\n");
  // Refers into `reader`, which therefore has to live as long as `hs` is used.
  const Handshake& hs = reader.handshake();

  // Read at every call, so a board added or dropped counts from the next one.
  const BoardsFile file = read_boards(call.boards);
  // The fault's details go to standard error and the log; the caller hears only that the door is
  // not set up.
  if (!file.fault.empty()) {
    if (!call.quiet) std::fprintf(stderr, "ratlbone-host: %s\n", log_safe(file.fault, 400).c_str());
    return refuse("boards file: " + file.fault, "The door is not set up here.\r\n");
  }
  const std::string address = peer_address(line.in_fd());
  const Board* board = match_board(file.boards, hs.client_user, address);
  if (!board) {
    // The refusal is reported with the address and the tag found for the key, and what on_refused
    // returns is added to the log text. Without a handler nothing is added.
    const std::string lock =
        call.on_refused ? call.on_refused(address, tag_of_key(file.boards, hs.client_user)) : std::string();
    return refuse("no board has that key from " + (address.empty() ? std::string("here") : address) + lock,
                  "This board may not call here.\r\n");
  }
  const std::optional<std::string> name = board_player_name(*board, hs.server_user);
  if (!name)
    return refuse("board " + board->tag + ": name unfit to play \"" + log_safe(hs.server_user) + "\"",
                  "Your name cannot be a player's name here.\r\n");
  // Cut to fit, "[TAG]Christopher Columbus Alpha" and "... Omega" would
  // both play on one record.
  if (name->size() > kMaxPlayerName)
    return refuse("board " + board->tag + ": name too long \"" + log_safe(*name) + "\"",
                  "Your name here, \"" + *name + "\", is too long:\r\na player's name has at most " +
                      std::to_string(kMaxPlayerName) + " characters.\r\n");

  // The handshake is taken: from here on the line is the caller's.
  if (!line.send(std::string(1, '\0'))) return refuse("hung up", "");
  // Name before node, so a second call under the same name is refused without using up a node.
  NameHold hold = NameHold::take(call.dir, *name);
  if (!hold.held()) return refuse("\"" + log_safe(*name) + "\" already at a table", kAlreadyAtATable);
  NodeLock node = NodeLock::take_lowest(call.dir, call.nodes);
  if (node.node() == 0)
    return refuse("board " + board->tag + ": all " + std::to_string(call.nodes) + " nodes busy",
                  kTablesFull);
  log.node(node.node());
  log.signed_in(*name, false);

  DropInfo drop;
  drop.telnet = false;
  // A fixed number, since this file is written before the relay exists; relay.door_fd() is 10 or
  // higher and is not what the door is told.
  drop.handle = 3;
  drop.name = *name;
  drop.minutes = call.minutes;
  drop.node = node.node();
  const std::string drop_path = write_door32(call.dir, drop);

  // Declared before the relay, whose filter refers to it. Bytes that came along with the handshake
  // pass through the same object as later ones, so a window size report split between the two is
  // still recognised.
  RloginInput keys;
  Relay relay(line.in_fd(), 1, [&keys](std::string_view b) { return keys.feed(b); }, reader.rest());
  if (relay.door_fd() < 0) return refuse("no socket pair for the door: " + std::string(std::strerror(errno)), kTablesFull);
  DoorCall door;
  door.binary = call.door;
  door.dir = call.dir;
  door.args = {drop_path, "AUTO"};
  door.caller_fd = relay.door_fd();
  door.env = call.env;
  door.stderr_to_null = call.quiet;
  // Has to come before carry(), which reads the limit as it starts. False because this line
  // carries no telnet commands, so a 255 byte is not the start of one.
  relay.want_key_within(call.key_seconds * 1000, false);
  const pid_t pid = start_door(door);
  if (pid < 0) return refuse("the door could not start: " + std::string(std::strerror(errno)), kTablesFull);
  // Blocks until the door has ended and its output has been passed on.
  log.door_status(relay.carry(pid));
  // The relay ended only the door's side of the line, so the caller can still be told. carry() has
  // put the descriptors back to blocking by now.
  if (relay.no_key()) line.send("\r\nNo answer. Goodbye.\r\n");
  hold = NameHold();  // free for a call straight back, before the linger:
  node = NodeLock();  // the name first, so a node free means the name is too
  log.write();
  line.finish(2000);
  // The door's own exit status goes to the log, not into this result.
  return 0;
}

}  // namespace rb::host
