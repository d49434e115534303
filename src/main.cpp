// Rattle-Bones: a three-dice betting door for bulletin board systems.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "door/errors.h"
#include "door/program_info.h"
#include "door/session.h"
#include "door/session_end.h"
#include "door/startup.h"
#include "game/game.h"
#include "game/table.h"
#include "league/hooks.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/link.h"
#include "platform/random.h"
#include "platform/signals.h"
#include "platform/terminal_io.h"
#include "game/door_exit.h"
#include "sysop/editor.h"
#include "sysop/setup.h"

namespace {

using namespace rb;

// Which terminal is the sysop's console. In a remote session over standard
// input/output those descriptors are the caller's, so the console is the
// terminal named by RATLBONE_CONSOLE, or none.
std::unique_ptr<Console> choose_console(const std::string& raw_tail) {
  // Path words (a drop file such as /bbs/local/door.sys) name no mode.
  const CommandTail tail = read_command_tail(raw_tail);
  // The league's exchange prints only its own lines; it draws no screen.
  if (tail.has("LEAGUE") && !tail.has("SETUP") && !tail.has("EDIT")) return std::make_unique<NullConsole>();
  // With the FOSSIL word and no tool named, standard input/output belong to
  // the caller even when the configuration is missing (the door then says so
  // and ends): a caller never drives the sysop's form.
  if (!caller_on_stdio(tail)) {
    const bool named_tool = tail.has("SETUP") || tail.has("EDIT") || tail.has("LOCAL");
    if (named_tool || isatty(0) || !file_exists("RATLBONE.CFG")) return make_terminal_console(0, 1);
    return std::make_unique<NullConsole>();
  }
  if (const char* path = std::getenv("RATLBONE_CONSOLE"); path && *path) {
    const int fd = TerminalIo::open_device(path);
    if (fd >= 0) return make_terminal_console(fd, fd);
  }
  return std::make_unique<NullConsole>();
}

void run(Session& s, Game& g) {
  try {
    door_start(s);
    play(g);
  } catch (const SessionEnd& end) {
    s.d.exit_reason = end.reason;
    if (end.forced) force_back_to_bbs(s);
    door_exit(g);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version answer before any file or terminal is touched.
  if (auto status = answer_info_options(argc, argv, {"ratlbone", door_version(), door_help(), {}})) return *status;
  install_signal_handlers();
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }

  SystemClock clock;
  SystemRandom random;
  auto link = make_system_link();
  auto console = choose_console(tail);
  Session s(*console, *link, clock, random);
  s.command_tail = tail;
  // SETUP and EDIT are the sysop's programs: stopped by a signal, they end
  // as programs do, with 128 plus its number. (A caller's hang-up is a
  // session's ordinary end.)
  bool tool = false;
  s.run_setup = [&tool](Session& session) {
    tool = true;
    run_setup(session);
  };
  s.run_editor = [&tool](Session& session) {
    tool = true;
    run_editor(session);
  };
  league::install(s);
  set_identity(s);
  Game g(s);

  try {
    try {
      run(s, g);
    } catch (const RuntimeError& e) {
      on_runtime_error(s, e);
    }
  } catch (const ProgramEnd&) {
  } catch (const RuntimeError&) {
    // An error while reporting an error: the report is not repeated.
  } catch (const SessionEnd&) {
  }
  terminate(s);
  s.present();
  // The line went quiet: the sysop finds the notice and what followed it
  // still on the terminal after the door has gone.
  if (s.d.exit_reason == 8 && !s.d.error_reported) leave_screen_behind(s);
  console->restore();
  if (tool && hangup_signal() != 0) return 128 + hangup_signal();
  return s.exit_code;
}
