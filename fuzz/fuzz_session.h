#pragma once
// A session on fakes for fuzz targets: nothing is drawn or sent anywhere.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "door/session.h"
#include "game/table.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/link.h"
#include "platform/random.h"

namespace rb::fuzz {

struct FuzzSession {
  FuzzSession() : s(console, link, clock, random) {
    set_identity(s);
    s.d.local_mode = -1;
    s.d.ansi_mode = 1;
  }
  NullConsole console;
  FakeLink link;
  FakeClock clock;
  ScriptedRandom random;
  Session s;
};

// Every target works in one private scratch directory.
inline void enter_scratch_dir() {
  static bool done = false;
  if (done) return;
  char tmpl[] = "/tmp/rbfuzz-XXXXXX";
  if (mkdtemp(tmpl) && chdir(tmpl) == 0) done = true;
}

}  // namespace rb::fuzz
