#include "records/table_hold.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "door/errors.h"
#include "door/input.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "door/session_end.h"
#include "records/record_files.h"

namespace rb {

namespace {

// A session there that is saving on its way out gets this many seconds.
constexpr int kHoldWaits = 3;
// Lock places stay below 2^31, within what every lock protocol carries.
constexpr uint64_t kPlaces = 0x7FFFFFFF;

uint64_t fnv1a(std::string_view key) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

bool library_has(Session& s, int16_t number) {
  try {
    const std::string library = with_retry(
        s, [&] { return read_file(s.file_name(".SLB"), s.cfg.multi_node ? Share::Shared : Share::Plain); });
    const std::optional<std::string> text = screen_text(library, number);
    return text && !text->empty();
  } catch (const RuntimeError&) {
    return false;
  }
}

// Why the caller cannot play: the library's screen, or for a library from
// before it a plain text in the game's colours.
void show_held(Session& s) {
  if (library_has(s, kTableHeldScreen)) {
    show_screen(s, kTableHeldScreen, -1);
    return;
  }
  s.d.out_text.clear();
  door_print(s, 1, 1, 16, 0, 0);
  print_at(s, 10, 17, 14, 0, "* ");
  print_here(s, 15, -1, "You are already at the table on another node");
  print_here(s, 14, -1, " *");
  print_at(s, 12, 21, 7, 0, "Finish your game there, then come back.");
}

// One attempt at the caller's hold.
bool take(Session& s, TableHold& hold) {
  try {
    return hold.try_take(s.file_name(".TBL"), s.d.user_name);
  } catch (const RuntimeError& e) {
    // A single node has no other table to keep its caller from: on a file
    // system without locks it plays on unguarded, as before.
    if (s.cfg.multi_node == 0 && e.code() == kDeviceIO) return true;
    throw;
  }
}

}  // namespace

std::vector<int64_t> TableHold::places(std::string_view user_name) {
  // The player file matches a caller by the name and by its first 30
  // characters (the stored form): both are held, so two sessions that could
  // reach one record always meet at one place.
  std::vector<int64_t> out;
  for (const std::string& key :
       {name_key(user_name), name_key(user_name.substr(0, std::min<size_t>(user_name.size(), 30)))}) {
    const int64_t at = static_cast<int64_t>(fnv1a(key) % kPlaces);
    if (out.empty() || out.front() != at) out.push_back(at);
  }
  return out;
}

bool TableHold::try_take(std::string_view path, std::string_view user_name) {
  release();
  // Only locks are taken: the file stays empty.
  File f = File::open(path, Access::ReadWrite, Share::Plain);
  for (int64_t at : places(user_name))
    if (!f.try_lock_byte(at)) return false;  // closing f lets go of any place taken
  file_ = std::move(f);
  return true;
}

void hold_table(Session& s, TableHold& hold) {
  try {
    for (int waits = 0; waits < kHoldWaits; ++waits) {
      if (take(s, hold)) return;
      door_wait(s, 1, false);
    }
    if (take(s, hold)) return;
    show_held(s);
    door_wait(s, 5, true);
  } catch (const SessionEnd& e) {
    // A caller who hangs up or runs out of time meanwhile still leaves as
    // one turned away, with nothing saved; the sysop's F10 is the sysop's own.
    if (e.forced) throw;
  }
  end_session(s, kTableHeldReason);
}

}  // namespace rb
