#pragma once
// A Session on fakes: a fake clock that moves only when the code waits, a
// link that records the caller's bytes and plays back their keys, a scripted
// local keyboard, scripted dice, and a fresh temporary directory as the
// current directory (the door's files live there).
#include <string>

#include "door/session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/link.h"
#include "platform/random.h"

namespace rb::test {

// Makes a temporary directory the current one; goes back and removes it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file in it (bytes as given).
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
  std::string old_cwd_;
};

struct TestSession {
  TestSession();
  // A remote caller on the fake link (port open, not local).
  void make_remote();
  // The sample screen library from the build's assets, copied in.
  void install_screen_library();

  TempDir dir;
  FakeClock clock;
  FakeLink link;
  ScriptedConsole console;
  ScriptedRandom random;
  Session s;
};

// ESC as a string, to write expected bytes readably: esc("[1;33m").
inline std::string esc(const std::string& rest) { return "\x1b" + rest; }

}  // namespace rb::test
