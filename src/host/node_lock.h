#pragma once
// A node is taken for a call by an exclusive lock on DOOR_DIR/nodes/N/NODE.LCK.
// The kernel drops the lock when the last process holding the descriptor
// ends (the host, and the door, which inherits it), so a node is never left
// taken by a call that died.
#include <stdexcept>
#include <string>

namespace rb::host {

class NodeLock {
 public:
  NodeLock() = default;
  // The lowest free node of 1..nodes, or an empty lock (node() == 0) when
  // all are taken. Creates the node folders as needed.
  static NodeLock take_lowest(const std::string& door_dir, int nodes);
  ~NodeLock();
  NodeLock(NodeLock&& o) noexcept : fd_(o.fd_), node_(o.node_) { o.fd_ = -1; o.node_ = 0; }
  NodeLock& operator=(NodeLock&& o) noexcept;
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  int node() const { return node_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int node_ = 0;
};

// One account, one call: from its sign-in until its door ends, a caller's
// name is held by a one-byte lock in DOOR_DIR/nodes/CALLS.LCK at a place
// taken from the name (without case or outer blanks), so a second call of
// that name is turned away before it takes a node, at the title as at the
// table. Like a node, the door inherits the hold and the kernel drops it
// with the last process that has it.
class NameHold {
 public:
  NameHold() = default;
  // Holds `name`; an empty hold (held() false) while another call has it.
  static NameHold take(const std::string& door_dir, const std::string& name);
  ~NameHold();
  NameHold(NameHold&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  NameHold& operator=(NameHold&& o) noexcept;
  NameHold(const NameHold&) = delete;
  NameHold& operator=(const NameHold&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Told to a caller whose name is in play on another call.
inline constexpr const char* kAlreadyAtATable =
    "\r\nYou are already at a table on another node.\r\nFinish your game there, then call again.\r\n";

// The machine has no room for one more call just now: out of descriptors,
// processes or memory. The caller is told the tables are busy, as when
// every node is taken, and the call ends as one refused, not as a fault.
struct NoRoom : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// True for the errno values that mean so.
bool no_room(int error);

// Told to a caller the machine has no room for just now (no node free, or
// no process, descriptor or memory to seat them with).
inline constexpr const char* kTablesFull = "\r\nAll the tables are busy. Please call again later.\r\n";

// DOOR_DIR/nodes/N, relative to DOOR_DIR.
std::string node_folder(int node);

}  // namespace rb::host
