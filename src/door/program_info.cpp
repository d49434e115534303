/*
 * Answers the command-line options that end the program before it does any work, and holds the
 * version and help texts. answer_info_options takes its name, version, help and option list from
 * the ProgramInfo it is given, so it depends on no particular program. It makes two passes over
 * the arguments, first for help and version, then for unknown options.
 */
#include "door/program_info.h"

#include <string>

#ifndef RB_VERSION
// A build may define RB_VERSION itself, as a string literal; this value serves only when it has
// not.
#define RB_VERSION "1.3"
#endif

namespace rb {

// A returned number is the exit status the program should end with; nullopt means that nothing was
// answered and the start goes on. Answers go to out and the refusal to err, so redirected help
// holds no error text.
std::optional<int> answer_info_options(int argc, const char* const* argv, const ProgramInfo& info, std::FILE* out,
                                       std::FILE* err) {
  // Starts at 1 because argv[0] is the program. The first help or version option in the line wins:
  // `--version --help` prints the version.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fwrite(info.help.data(), 1, info.help.size(), out);
      // Output is buffered, so a full disk or closed pipe may show only at the flush; it then
      // gives status 1 instead of a false success.
      return std::fflush(out) == 0 ? 0 : 1;
    }
    if (a == "--version") {
      // A string_view need not end in a null, so its length is passed as the precision, which
      // printf requires to be an int.
      std::fprintf(out, "%.*s (Rattle-Bones) %.*s\n", static_cast<int>(info.name.size()), info.name.data(),
                   static_cast<int>(info.version.size()), info.version.data());
      return std::fflush(out) == 0 ? 0 : 1;
    }
  }
  // Options are refused only once no help was asked for: `--help --bogus` helps.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Words, paths, single-dash arguments and a bare "--" pass through unjudged; only "--" with at
    // least one more character counts as an option here.
    if (a.size() < 3 || a.substr(0, 2) != "--") continue;
    bool known = false;
    // The whole argument must equal a listed option, so a form such as "--name=value" is refused
    // unless it is listed exactly so.
    for (std::string_view o : info.options) known = known || a == o;
    if (known) continue;
    std::fprintf(err, "%.*s: unknown option %s (try %.*s --help)\n", static_cast<int>(info.name.size()),
                 info.name.data(), std::string(a).c_str(), static_cast<int>(info.name.size()), info.name.data());
    // Stops at the first unknown option, so later ones are not reported. The help text below
    // documents this status, and the two must change together.
    return 2;
  }
  return std::nullopt;
}

// The view points at a string literal, which lives as long as the program, so callers may keep it.
std::string_view door_version() { return RB_VERSION; }

// One literal joined from adjacent pieces: each line needs its own "\n", and a piece without it
// runs into the next. The exit statuses and file names listed are plain text that nothing here
// checks against the code.
std::string_view door_help() {
  return "Usage: ratlbone [WORD...] [DROP_FILE]\n"
         "       ratlbone --help | --version\n"
         "\n"
         "Rattle-Bones, a three-dice betting door game for bulletin board systems.\n"
         "Run it in the node directory: a BBS starts it for one caller on a node.\n"
         "\n"
         "Command words, in any case and any order:\n"
         "  LOCAL      a game at this console: no drop file, no caller line\n"
         "  FOSSIL     the caller is on standard input and output\n"
         "  SETUP      the configuration form (RATLBONE.CFG, or the file named after it)\n"
         "  EDIT       the player editor for this month's players\n"
         "  ALIAS      the caller's alias where the drop file has one\n"
         "  SPLIT      a curtain wipe of the console after the opening screens\n"
         "  UTF8       send the caller UTF-8 instead of code page 437\n"
         "  TELNET     the caller's line speaks telnet\n"
         "  AUTO       ask the caller's terminal whether it draws UTF-8 or code page 437\n"
         "  LEAGUE     the inter-BBS league's exchange, for the sysop's timer (RATLBONE.LGE);\n"
         "             LEAGUE KEY makes the board's key and prints its public half;\n"
         "             LEAGUE STATUS prints what each board of the roster last sent;\n"
         "             LEAGUE ROSTER FILE, on the coordinator's board, sends the roster\n"
         "  ?          alone: show the usage screen and stop\n"
         "  DROP_FILE  path of the BBS's drop file (DOOR.SYS, DOOR32.SYS, DORINFOn.DEF,\n"
         "             CHAIN.TXT, CALLINFO.BBS, SFDOORS.DAT) when it is not where\n"
         "             RATLBONE.CFG says\n"
         "\n"
         "Environment:\n"
         "  RATLBONE_CONSOLE  terminal (a tty path) for the sysop's screen when the\n"
         "                    caller has standard input and output\n"
         "  RATLBONE_MONO     set: the sysop's screen is monochrome\n"
         "\n"
         "Files, in the current directory:\n"
         "  read:    RATLBONE.CFG (configuration), RATLBONE.SLB (screens),\n"
         "           RATLBONE.HPS (help), RATLBONE.ANS / .ASC (title picture),\n"
         "           the drop file\n"
         "  written: RATLBONE.DAT (players), RATLBONE.CHP (champions), RATLBONE.RES,\n"
         "           RATLBONE.LOG, RATLBONE.ERR, RATLBONE.TMP, RATLBONE.OLD,\n"
         "           RATLBONE.TBL (empty: the table locks), and the two bulletins\n"
         "           RATLBONE.CFG names\n"
         "\n"
         "Exit status: 0 when a session ends, however it ends; 1 when LOCAL, SETUP or\n"
         "EDIT is refused a terminal smaller than 80 x 24, or the program stopped on an\n"
         "error (an error screen or report, a failed save); 128 plus the signal when\n"
         "SIGTERM or SIGHUP stops SETUP or EDIT; 2 for an unknown option.\n"
         "LEAGUE: 0, 1 when it refused a packet it had not refused before (or set a\n"
         "damaged league table aside), 2 when the league's files are not usable.\n"
         "The sysop guide: man ratlbone, and sysop-guide.md in /usr/share/doc/ratlbone\n"
         "(share/doc/ratlbone under the prefix it was installed to).\n";
}

}  // namespace rb
