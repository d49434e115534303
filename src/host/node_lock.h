#pragma once
// A node is taken for a call by an exclusive lock on DOOR_DIR/nodes/N/NODE.LCK.
// The kernel drops the lock when the last process holding the descriptor
// ends (the host, and the door, which inherits it), so a node is never left
// taken by a call that died.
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

// DOOR_DIR/nodes/N, relative to DOOR_DIR.
std::string node_folder(int node);

}  // namespace rb::host
