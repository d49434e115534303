#pragma once
// One player, one table. While a caller's record is in play on one node, the
// same name on another node is turned away. The hold is a one-byte lock in
// RATLBONE.TBL at a place taken from the caller's name: an open-file-
// description lock, like the door's other locks, so it holds between nodes on
// one host and on NFS, and the kernel drops it with the process however the
// session ends (a normal exit, a hang-up, a kill).
//
// It is keyed on the name, matched as the player file matches it (without
// case or surrounding blanks), not on a record number: the month's rollover
// replaces the player file, and a new player has no record yet.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/session.h"
#include "platform/files.h"

namespace rb {

// The screen that turns a caller away; a library without it gets a plain text.
constexpr int16_t kTableHeldScreen = 36;
// The session end of a caller turned away: nothing is saved.
constexpr int16_t kTableHeldReason = 11;

class TableHold {
 public:
  TableHold() = default;
  // Tries once to hold the table for `user_name` with the hold file at
  // `path`. False (and nothing held) while another session holds that name.
  // A lock that the file system cannot give at all raises error 57.
  bool try_take(std::string_view path, std::string_view user_name);
  bool held() const { return file_.is_open(); }
  void release() { file_.close(); }

  // The places a name is held at: one per form in which the player file may
  // match it (the name as given, and as stored, cut to 30 characters).
  static std::vector<int64_t> places(std::string_view user_name);

 private:
  File file_;
};

// Holds the table for the caller in `hold`, before the record is loaded and
// before any file is written. While another node holds it, waits a few
// seconds (a session there may be saving on its way out); then shows the
// caller why and ends the session with kTableHeldReason. The game keeps the
// hold for the rest of the process.
void hold_table(Session& s, TableHold& hold);

}  // namespace rb
