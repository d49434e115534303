/*
 * Turns the command line into a Parsed: the settings to run with, or a request for help, the
 * version or a usage error. The arguments are gone over twice, first for help and version, then
 * option by option, and whether options fit together is checked only when all have been read.
 * Numbers are range-checked as they are written into the settings. The first mistake ends the
 * parse and comes back as text in the result, so the caller must look at the action before using
 * the options.
 */
#include "host/options.h"

#include <algorithm>
#include <charconv>

namespace rb::host {

namespace {

// The whole text must be one decimal number within lo..hi. from_chars skips no blanks and takes no
// plus sign, and it reports empty or overflowing text as an error; for "60x" it stops at the x, so
// the end check refuses it. `out` is written only on success, so a refused value leaves the
// default standing.
bool to_int(const std::string& text, int lo, int hi, int& out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

const char* via_name(Via via) {
  // No default case, so a compiler that warns about unhandled enumerators can point here when a
  // Via is added. The "?" below is reached only by a value outside the four.
  switch (via) {
    case Via::Telnet: return "telnet";
    case Via::Raw: return "raw";
    case Via::Ssh: return "ssh";
    case Via::Rlogin: return "rlogin";
  }
  return "?";
}

std::string version_text() { return std::string("ratlbone-host (Rattle-Bones) ") + RB_VERSION + "\n"; }

// The limits and defaults in this text are typed by hand, not built from kMaxNodes or the Options
// initialisers. A changed limit, default or option has to be changed here as well.
std::string help_text() {
  return
      "Usage: ratlbone-host [--via telnet|raw|ssh|rlogin] [--nodes N] [--minutes M]\n"
      "                     [--keys] [--boards FILE] [--login-timeout S] [--hashes N]\n"
      "                     [--name-tries N] [--address-tries N] [--try-window S]\n"
      "                     [--lock-time S] [--name-hour-tries N] [--front ADDR,...]\n"
      "                     DOOR_DIR\n"
      "\n"
      "Hosts one call of the Rattle-Bones door without a BBS. A server that\n"
      "listens (OpenSSH's ForceCommand, inetd, xinetd, a systemd socket unit with\n"
      "Accept=yes) starts it once per connection with the caller on standard\n"
      "input and output. It signs the caller in, then takes the lowest free node,\n"
      "writes that node's DOOR32.SYS under DOOR_DIR/nodes/N/ and runs the door\n"
      "(ratlbone, beside this program) in DOOR_DIR until the call ends.\n"
      "\n"
      "  --via telnet   the caller is on a TCP socket and speaks telnet (default)\n"
      "  --via raw      the caller is on a TCP socket with no telnet (websockify)\n"
      "  --via ssh      the caller is on sshd's pty; OpenSSH signed them in\n"
      "  --via rlogin   a board's rlogin client brings its caller on a TCP socket;\n"
      "                 the board vouches for them and they play as [TAG]NAME\n"
      "  --nodes N      nodes 1 to N may play at once (default 1, at most 99999;\n"
      "                 more than one needs multi-node on in DOOR_DIR/RATLBONE.CFG)\n"
      "  --minutes M    minutes each call may play (default 60)\n"
      "  --keys         with --via ssh: one shared login; the caller's public key\n"
      "                 (OpenSSH's ExposeAuthInfo) keeps the name they chose\n"
      "  --boards FILE  with --via rlogin: the boards that may call, their keys\n"
      "                 and addresses (default DOOR_DIR/RATLBONE.BRD, mode 600)\n"
      "  --login-timeout S\n"
      "                 seconds a sign-in prompt waits for a key (default 60);\n"
      "                 the whole sign-in may take five times as long, and a\n"
      "                 caller who stops reading is cut off within the same limits;\n"
      "                 the door's title waits as long for its key (an rlogin\n"
      "                 handshake: 5 seconds at most)\n"
      "  --hashes N     argon2id hashes at once on the folder (64 MiB each; default\n"
      "                 one a core, as many as the available memory holds; more\n"
      "                 than the memory holds is refused)\n"
      "  --name-tries N wrong passwords for one name, from any calls, within the\n"
      "                 window that lock the name (default 5)\n"
      "  --address-tries N\n"
      "                 wrong passwords from one address within the window that\n"
      "                 lock the address: its calls are refused (default 20)\n"
      "  --try-window S seconds the wrong passwords are counted over (default 900)\n"
      "  --lock-time S  seconds a lock lasts (default 900)\n"
      "  --name-hour-tries N\n"
      "                 wrong passwords for one name in any hour, from anywhere,\n"
      "                 in all (default 20); addresses the player has signed in\n"
      "                 from before keep a share strangers cannot use up\n"
      "  --front ADDR,...\n"
      "                 addresses or CIDR blocks that bring others' calls\n"
      "                 (websockify, an SSH tunnel, a relay): no address lock of\n"
      "                 their own, only the names' limits (may be repeated)\n"
      "  -h, --help     this text\n"
      "  --version      the version\n"
      "\n"
      "Telnet and raw callers sign in with a name and a password; new names become\n"
      "accounts in DOOR_DIR/RATLBONE.ACC (argon2id hashes, mode 600); wrong\n"
      "passwords are counted in DOOR_DIR/RATLBONE.TRY. Over ssh the name is the\n"
      "login name (kept in DOOR_DIR/RATLBONE.SSH), or with --keys the name bound\n"
      "to the key. A name one way in has is taken for every other.\n"
      "One line per call goes to standard error. See docs/hosting.md.\n";
}

// `args` must come without the program name, which would otherwise be taken as DOOR_DIR.
Parsed parse_options(const std::vector<std::string>& args) {
  Parsed p;
  // A pass of its own, so help and version work wherever they stand, even after a mistake:
  // "--nodes x --help" gives help, not an error. It looks at every argument, values too, so
  // "--boards --help" is also a call for help. If both are given, the first one wins.
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      p.action = Parsed::Action::Help;
      return p;
    }
    if (a == "--version") {
      p.action = Parsed::Action::Version;
      return p;
    }
  }
  // Returns a copy of `p`, so an error result still carries the options read before the mistake;
  // they are not a complete set.
  auto fail = [&](std::string why) {
    p.action = Parsed::Action::Error;
    p.error = std::move(why);
    return p;
  };
  Options& o = p.options;
  bool have_dir = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // A copy, since a "--name=value" argument is cut down to its name below.
    std::string a = args[i];
    std::string value;
    bool has_value = false;
    if (a.rfind("--", 0) == 0) {
      // Split at the first '=' only, so a value may hold more of them: "--boards=a=b" gives the
      // name "--boards" and the value "a=b".
      if (const size_t eq = a.find('='); eq != std::string::npos) {
        value = a.substr(eq + 1);
        a = a.substr(0, eq);
        has_value = true;
      }
    }
    // Gets the value from either form, "--nodes=4" or "--nodes 4". The second form moves `i` on,
    // so the loop does not meet the value again as an argument. The next argument is taken
    // whatever it looks like: "--nodes -5" reads -5, which the range check then refuses. Call it
    // at most once for an option, or a further argument is swallowed.
    auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    // An option given again overwrites what the earlier one set, so the last --via or --nodes
    // counts; only --front adds to what is there.
    if (a == "--via") {
      if (!take_value()) return fail("--via needs telnet, raw, ssh or rlogin");
      if (value == "telnet") o.via = Via::Telnet;
      else if (value == "raw") o.via = Via::Raw;
      else if (value == "ssh") o.via = Via::Ssh;
      else if (value == "rlogin") o.via = Via::Rlogin;
      else return fail("--via needs telnet, raw, ssh or rlogin, not '" + value + "'");
    } else if (a == "--nodes") {
      // The order in the condition matters: `value` is filled by take_value(), and to_int() runs
      // only if that succeeded. An empty "--nodes=" counts as a value here and fails in to_int().
      // The other numeric options work the same way.
      if (!take_value() || !to_int(value, 1, kMaxNodes, o.nodes))
        return fail("--nodes needs a number from 1 to " + std::to_string(kMaxNodes));
    } else if (a == "--minutes") {
      if (!take_value() || !to_int(value, 1, 999, o.minutes))
        return fail("--minutes needs a number from 1 to 999");
    } else if (a == "--login-timeout") {
      if (!take_value() || !to_int(value, 1, 3600, o.login_timeout))
        return fail("--login-timeout needs a number of seconds from 1 to 3600");
    } else if (a == "--boards") {
      // An empty name is refused because an empty `boards` stands for the default file, and the
      // check after the loop reads it as "not given".
      if (!take_value() || value.empty()) return fail("--boards needs a file");
      o.boards = value;
    } else if (a == "--hashes") {
      // The 0 that means "fit to the machine" cannot be asked for; it is had by leaving the option
      // out.
      if (!take_value() || !to_int(value, 1, 1024, o.hashes)) return fail("--hashes needs a number from 1 to 1024");
    } else if (a == "--name-tries") {
      if (!take_value() || !to_int(value, 1, 1000, o.guard.name_tries))
        return fail("--name-tries needs a number from 1 to 1000");
    } else if (a == "--address-tries") {
      if (!take_value() || !to_int(value, 1, 100000, o.guard.address_tries))
        return fail("--address-tries needs a number from 1 to 100000");
    } else if (a == "--try-window") {
      if (!take_value() || !to_int(value, 1, 86400, o.guard.window))
        return fail("--try-window needs a number of seconds from 1 to 86400");
    } else if (a == "--lock-time") {
      if (!take_value() || !to_int(value, 1, 86400, o.guard.lock_time))
        return fail("--lock-time needs a number of seconds from 1 to 86400");
    } else if (a == "--name-hour-tries") {
      if (!take_value() || !to_int(value, 1, 100000, o.guard.name_hour_tries))
        return fail("--name-hour-tries needs a number from 1 to 100000");
    } else if (a == "--front") {
      if (!take_value() || value.empty()) return fail("--front needs addresses or CIDR blocks");
      // With "a,b" the pieces are "a" at 0 and "b" at 2, then `at` becomes 4, past the size of 3,
      // and the loop ends. The <= lets a trailing comma yield one last empty piece, which goes to
      // add() like the others. Without the min(), a missing comma would be npos, and comma + 1
      // would wrap to 0 and start over.
      for (size_t at = 0; at <= value.size();) {
        const size_t comma = std::min(value.find(',', at), value.size());
        const std::string one = value.substr(at, comma - at);
        if (!o.fronts.add(one)) return fail("--front: '" + one + "' is not an address or CIDR block");
        at = comma + 1;
      }
    } else if (a == "--keys") {
      // "--keys=no" would otherwise switch the keys on.
      if (has_value) return fail("--keys takes no value");
      o.keys = true;
    } else if (a.rfind("--", 0) == 0) {
      // `a` has lost its "=value" by now, so the message names the option alone. A bare "--" ends
      // up here too: there is no marker that ends the options.
      return fail("unknown option " + a);
    } else if (a.size() > 1 && a[0] == '-') {
      return fail("unknown option " + a);
    } else if (have_dir) {
      return fail("one DOOR_DIR only");
    } else {
      o.door_dir = a;
      have_dir = true;
    }
  }
  // Both tests are needed: an empty argument sets have_dir but names no folder.
  if (!have_dir || o.door_dir.empty()) return fail("missing DOOR_DIR");
  // These pairs are checked after the loop so that their order does not matter: "--keys --via ssh"
  // is as good as "--via ssh --keys".
  if (o.keys && o.via != Via::Ssh) return fail("--keys works with --via ssh only");
  if (!o.boards.empty() && o.via != Via::Rlogin) return fail("--boards works with --via rlogin only");
  return p;
}

}  // namespace rb::host
