#include "door/startup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "door/charset_probe.h"
#include "door/config.h"
#include "door/drop_files.h"
#include "door/errors.h"
#include "door/input.h"
#include "door/numbers.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "door/session_end.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/link.h"

namespace rb {

namespace {

constexpr int kMaxDropLines = 60;

std::string without_leading_blanks(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

// A switch written DOS-fashion ("/LOCAL") is a command word unless a file of
// that name exists; anything else with a "/" in it is a path.
bool is_path_word(const std::string& word) {
  const size_t slash = word.find('/');
  if (slash == std::string::npos) return false;
  if (slash == 0 && word.find('/', 1) == std::string::npos) {
    std::error_code ec;
    return std::filesystem::is_regular_file(resolve_path(word), ec);
  }
  return true;
}

// The file name at the end of a path, "\" or "/" separated.
std::string base_name_of(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Screen clear over all 25 rows, the window back on rows 1-23.
void clear_whole_screen(Screen& screen) {
  screen.set_window(1, Screen::kRows);
  screen.clear_window();
  screen.set_window(1, 23);
  screen.move_to(1, 1);
}

// BASIC-style tabulation: a column already passed moves to the next line.
void tab_to(Screen& screen, int col) {
  if (screen.col() > col) screen.newline();
  screen.move_to(screen.row(), col);
}

void local_line(Session& s, std::string_view text) {
  s.screen.print(text);
  s.screen.newline();
}

// Opens the caller's port: through the FOSSIL driver when asked for, else the
// UART (or the device or descriptor the options name).
void open_port(Session& s, int16_t port, int16_t irq, bool fossil) {
  DoorState& d = s.d;
  if (fossil) {
    int16_t answer = d.use_fossil;
    s.link.serial_open(port, answer, 0, 0, 0, 3, 1);
    d.use_fossil = answer;
    if (answer == Link::kFossilAnswer) {
      s.link.serial_set_carrier_mode(1);
      d.port_open = -1;
      // The port is open first, so the notice reads the caller's line as every
      // pause does: a key the BBS left there is taken here and does not
      // answer the title's "Press Any Key".
      local_line(s, "Using Dectected Fossil...");
      door_wait(s, 1, true);
      return;
    }
    local_line(s, "Fossil Error #" + std::to_string(answer) + " / " + "Shutting Down Door...");
    local_line(s, "Try Door Using Standard COM Port Addressing...");
    door_wait(s, 5, true);
    d.error_stage = 0;
    throw RuntimeError(kDoorError, "no FOSSIL driver");
  }
  int16_t irq_arg = irq;
  s.link.serial_open(port, irq_arg, 0, 0, 0, 3, 0);
  s.link.serial_set_carrier_mode(1);
  d.port_open = -1;
}

// Line n of a drop file as a message quotes it: control bytes as blanks,
// cut short.
std::string shown_line(const std::vector<std::string>& lines, size_t n) {
  std::string text = n < lines.size() ? trim(lines[n]).substr(0, 40) : std::string();
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return text;
}

// Why a DOOR32.SYS without a handle the door can take stops the start-up,
// and what the sysop writes to mend it.
std::string door32_refusal(const DropFileResult& r) {
  const std::string cure =
      ": if the BBS runs the door on standard input/output, add FOSSIL to the door's command line";
  if (r.comm_type != 1 && r.comm_type != 2)
    return "line 1, the comm type, is " + std::to_string(r.comm_type) +
           ", none of 0 (local), 1 (serial line) and 2 (telnet socket)" + cure;
  return "line 2, the handle, is " + std::to_string(r.handle) + ", which is not open in the door" + cure;
}

// Every word the door knows; a tail word made of nothing else (LOCALSPLIT,
// /LOCAL) is a command word, not a file name.
bool is_command_word(std::string word) {
  static constexpr std::string_view kWords[] = {"SETUP", "EDIT",  "LOCAL",  "FOSSIL", "SPLIT",
                                                "ALIAS", "UTF8",  "TELNET", "AUTO",   "?"};
  const size_t lead = word.find_first_not_of("/-");
  word.erase(0, lead == std::string::npos ? word.size() : lead);
  for (std::string_view w : kWords)
    for (size_t at = word.find(w); at != std::string::npos; at = word.find(w)) word.erase(at, w.size());
  return word.empty();
}

// Without a configuration the door cannot reach a caller on standard
// input/output, and SETUP cannot run there: the sysop learns on stderr what
// is missing and where, the caller gets one plain line.
[[noreturn]] void refuse_unconfigured(Session& s, const std::string& config_name) {
  std::error_code ec;
  const std::string folder = std::filesystem::current_path(ec).string();
  std::fprintf(stderr, "ratlbone: %s not found in %s; run \"ratlbone SETUP\" in that folder to write it\n",
               config_name.c_str(), folder.c_str());
  std::fflush(stderr);
  const std::string line = s.d.game_title + " is not set up on this system yet. Please tell the sysop.";
  local_line(s, line);
  int16_t answer = 0;
  s.link.serial_open(0, answer, 0, 0, 0, 3, 1);
  if (answer == Link::kFossilAnswer) {
    s.d.port_open = -1;  // terminate sends the line and lets go of the link
    s.link.serial_send(line + "\r\n");
    closing_pause(s);
  }
  throw ProgramEnd{};
}

}  // namespace

bool caller_on_stdio(const CommandTail& tail) {
  // TELNET speaks to the caller on standard input/output as FOSSIL does.
  return (tail.has("FOSSIL") || tail.has("TELNET")) && !tail.has("SETUP") && !tail.has("EDIT") && !tail.has("LOCAL");
}

bool names_no_file(const CommandTail& tail) {
  size_t start = 0;
  while (start < tail.words.size()) {
    size_t end = tail.words.find(' ', start);
    if (end == std::string::npos) end = tail.words.size();
    if (!is_command_word(tail.words.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

CommandTail read_command_tail(std::string_view tail) {
  CommandTail t;
  t.whole = upper(without_leading_blanks(tail));
  std::string word;
  auto take = [&] {
    if (word.empty()) return;
    if (is_path_word(word)) {
      if (t.drop_path.empty()) t.drop_path = word;
    } else {
      if (!t.words.empty()) t.words += ' ';
      t.words += upper(word);
    }
    word.clear();
  };
  for (char c : tail) {
    if (c == ' ') take();
    else word += c;
  }
  take();
  return t;
}

void set_time_limit(Session& s, int16_t& minutes) {
  DoorState& d = s.d;
  d.error_stage = 8;
  if (minutes > 99) minutes = 99;
  // Widened before multiplying: a large negative count must not overflow.
  d.seconds_allowed = static_cast<int32_t>(minutes) * 60 - 5;
  start_session_clock(s);
  const double t = s.clock.time_of_day();
  const int32_t to_midnight = to_int32(86400 - t - 5);
  if (s.cfg.multi_node && to_midnight < d.seconds_allowed) {
    // Nodes share the day's files: a session may not run into tomorrow.
    d.midnight_minutes = to_int32((86400 - t - 5) / 60);
    d.seconds_allowed = to_midnight;
    d.session_end = 86395;
  } else {
    d.midnight_minutes = 0;
    d.session_end = to_int32(t + d.seconds_allowed);
  }
  d.session_start = to_int32(t);
}

void load_start_up(Session& s) {
  DoorState& d = s.d;
  GameConfig& cfg = s.cfg;

  const std::string config_name = s.file_name(".CFG");
  // The league's exchange (or KEY) for the sysop's timer: no caller, and
  // no SETUP form when the configuration is missing.
  auto league_word = [&] {
    const CommandTail t = read_command_tail(s.command_tail);
    if (!t.has("LEAGUE") || t.has("SETUP") || t.has("EDIT")) return;
    if (s.run_league) s.exit_code = s.run_league(s);
    throw ProgramEnd{};
  };
  if (!file_exists(config_name)) {
    league_word();
    const CommandTail tail = read_command_tail(s.command_tail);
    if (caller_on_stdio(tail)) refuse_unconfigured(s, config_name);
    d.error_stage = 1;
    // Command words and a drop file name no configuration file: SETUP writes
    // the one the door reads.
    if (names_no_file(tail)) s.command_tail.clear();
    if (s.run_setup) s.run_setup(s);
    throw ProgramEnd{};
  }
  {
    File f = File::open(config_name, Access::Read, Share::Plain);
    d.error_stage = 2;
    apply_config_lines(cfg, split_lines(f.read_all()));
  }
  d.error_stage = 0;
  if (cfg.multi_node) substitute_environment(cfg, d.node_id);

  const CommandTail tail = read_command_tail(s.command_tail);
  s.drop_file_arg = tail.drop_path;
  if (tail.has("SETUP")) {
    d.error_stage = 1;
    if (s.run_setup) s.run_setup(s);
    throw ProgramEnd{};
  }
  if (tail.has("EDIT")) {
    d.local_mode = -1;
    if (s.run_editor) s.run_editor(s);
    s.screen.set_colours(7, 0);
    clear_whole_screen(s.screen);
    throw ProgramEnd{};
  }
  league_word();
  if (tail.has("LOCAL")) {
    d.local_mode = -1;
    refuse_small_console(s.console, d.game_title);  // before any file is touched
  } else if (tail.whole == "?") {
    d.error_stage = 1;
    throw RuntimeError(0, "help asked for");
  }
  // TELNET: the caller is on standard input/output as with FOSSIL, in telnet.
  d.use_fossil = tail.has("FOSSIL") || tail.has("TELNET") ? -1 : 0;
  d.split_wipe = tail.has("SPLIT") ? -1 : 0;
  const bool alias = tail.has("ALIAS");
  s.utf8_caller = tail.has("UTF8");

  if (d.local_mode) {
    d.user_name = alias ? "SYSOP" : upper(cfg.sysop_name);
    d.baud_text = "Local";
    int16_t minutes = 99;
    set_time_limit(s, minutes);
    return;
  }

  LinkOptions options;
  options.utf8 = s.utf8_caller;
  options.telnet = tail.has("TELNET");
  if (!cfg.com_port.empty() && cfg.com_port[0] == '/') {
    // A serial device named outright, found as files are (SETUP writes capitals).
    options.device_path = resolve_path(cfg.com_port);
    cfg.com_irq.clear();
  } else if (const size_t slash = cfg.com_port.find('/'); slash != std::string::npos) {
    cfg.com_irq = cfg.com_port.substr(slash + 1);
    cfg.com_port = cfg.com_port.substr(0, slash);
  } else {
    cfg.com_irq.clear();
  }

  const bool from_tail = !s.drop_file_arg.empty();
  const std::string drop_path = from_tail ? s.drop_file_arg : cfg.drop_path;
  const std::string drop_name = from_tail ? base_name_of(s.drop_file_arg) : cfg.drop_name;
  if (!file_exists(drop_path)) {
    d.error_stage = 3;
    throw RuntimeError(kFileNotFound, drop_path);
  }

  std::vector<std::string> lines{std::string()};  // entry n is line n
  {
    const Share share = cfg.multi_node ? Share::Shared : Share::Plain;
    File f = with_retry(s, [&] { return File::open(drop_path, Access::Read, share); });
    d.error_stage = 4;
    std::vector<std::string> read = split_lines(f.read_all());
    if (read.size() > static_cast<size_t>(kMaxDropLines))
      throw RuntimeError(kOutOfRange, "it has more than 60 lines");
    lines.insert(lines.end(), read.begin(), read.end());
  }

  const DropFormat format = drop_format(drop_name);
  if (format == DropFormat::Unknown) {
    d.error_stage = 10;
    throw RuntimeError(kDoorError, "unknown drop file " + drop_name);
  }

  const DropFileResult r = parse_drop_file(format, lines, alias);
  d.user_name = r.info.user_name;
  int16_t minutes = r.info.minutes_left;
  set_time_limit(s, minutes);
  d.ansi_mode = r.info.ansi_mode;
  d.rip_mode = r.info.rip_mode;
  d.local_mode = r.info.local_mode;
  // With the FOSSIL word the caller is on standard input/output whatever the
  // drop file says: BBSes write its local form (DOOR32.SYS comm type 0,
  // COM0:) for the doors they run there.
  if (d.local_mode && d.use_fossil) d.local_mode = 0;
  d.baud_text = r.info.baud_text;
  if (!r.dorinfo_speed_read)
    throw RuntimeError(kIllegalCall, "line 5, the speed, reads \"" + shown_line(lines, 5) +
                                         "\": write it as 2400 BAUD,N,8,1 or as the number alone");
  if (format == DropFormat::Door32 && !r.node.empty()) d.node_id = r.node;
  d.user_name = upper(trim(d.user_name));

  if (!d.local_mode) {
    // DOOR32.SYS names the caller's line itself and never sends the door to
    // a serial port of its own: a handle it hands down is taken; without
    // one, the FOSSIL or TELNET word puts the caller on standard
    // input/output (Linux BBSes that cannot pass a socket write -1).
    const bool door32 = format == DropFormat::Door32;
    const bool inherited = door32 && (r.comm_type == 1 || r.comm_type == 2) && s.link.handle_open(r.handle);
    if (door32 && !inherited && !d.use_fossil) throw RuntimeError(kDoorError, door32_refusal(r));
    const bool device = !door32 && !options.device_path.empty();
    if (!device) options.device_path.clear();
    int16_t port = 1;
    if (inherited) {
      options.inherited_fd = r.handle;
      options.inherited_type = r.comm_type;
      d.use_fossil = 0;  // the BBS handed over the line itself
    } else if (!device) {
      port = int16_value(cfg.com_port);
    }
    const int16_t irq = int16_value(cfg.com_irq);
    if (!inherited && !device && !d.use_fossil) {
      // No line to talk on: refuse rather than run a session nobody hears.
      if (port < 1)
        throw RuntimeError(kDoorError, "line 1 of " + config_name +
                                           " names no serial port: give 1 to 4, a device path, or the "
                                           "FOSSIL word for a caller on standard input/output");
      if (port >= 5 && irq == 0)
        throw RuntimeError(kDoorError, "line 1 of " + config_name +
                                           " gives a base address without its IRQ (write it as &H3F8/4)");
    }
    s.link.set_options(options);
    try {
      open_port(s, port, irq, d.use_fossil != 0);
    } catch (const RuntimeError& e) {
      if (e.code() != kDeviceIO || d.error_stage != 8) throw;
      throw RuntimeError(kDeviceIO, "the caller's line could not be opened: " + e.detail());
    }
  }
}

std::string status_baud_text(const DoorState& d) {
  std::string text = "Baud: " + d.baud_text;
  if (d.use_fossil) text += " F";
  if (!d.node_id.empty()) text += " / Node " + d.node_id;
  return text;
}

std::string status_user_field(std::string_view user_name) {
  const int p = std::max(1, 19 - static_cast<int>(user_name.size()));
  return "User: [" + std::string(user_name.substr(0, 19)) + " " +
         std::string(static_cast<size_t>(p - 1), '*') + "]";
}

void draw_status_lines(Session& s) {
  DoorState& d = s.d;
  Screen& sc = s.screen;
  sc.set_window(1, Screen::kRows);
  sc.clear_window();
  sc.set_window(24, 25);
  sc.set_colours(0, 7);
  sc.clear_window();
  d.minutes_remaining = static_cast<int32_t>(std::floor(d.seconds_allowed / 60.0));

  const std::string title = d.game_title + " " + d.version_text;
  const int t = std::max(1, (79 - static_cast<int>(title.size())) / 2);
  sc.move_to(24, 2);
  sc.print(status_baud_text(d));
  tab_to(sc, t);
  sc.print(title);
  tab_to(sc, 72);
  sc.print("Time:");

  sc.move_to(25, 2);
  sc.print(status_user_field(d.user_name));
  sc.move_to(25, 31);
  sc.print("[F1]=TimeUp");
  sc.move_to(25, 45);
  sc.print("[F2]=TimeDn");
  sc.move_to(25, 59);
  sc.print("[F7]=Chat");
  sc.move_to(25, 71);
  sc.print("[F10]=BBS");

  sc.set_window(1, 23);
  sc.move_to(1, 1);
  sc.show_cursor(true);
}

void split_wipe_screen(Session& s) {
  const Cell blank{' ', 0x07};
  for (int step = 0; step < 40; ++step) {
    for (int row = 3; row <= 16; ++row) {
      for (int col = 1; col < 40; ++col) s.screen.set_cell(row, col, s.screen.cell(row, col + 1));
      s.screen.set_cell(row, 40, blank);
      for (int col = 80; col > 41; --col) s.screen.set_cell(row, col, s.screen.cell(row, col - 1));
      s.screen.set_cell(row, 41, blank);
    }
    s.console.present(s.screen);
  }
}

void door_start(Session& s) {
  DoorState& d = s.d;
  clear_whole_screen(s.screen);
  d.door_phase = 1;
  d.port_open = 0;
  d.local_erase = std::string(1, '\x1d') + " " + std::string(1, '\x1d');
  d.remote_erase = "\b \b";
  d.local_adapter = std::getenv("RATLBONE_MONO") ? 2 : 1;

  load_start_up(s);
  if (!d.local_mode && read_command_tail(s.command_tail).has("AUTO")) choose_charset(s);

  if (d.local_mode) d.ansi_mode = d.local_adapter;
  if (d.rip_mode) {
    d.out_text = "!|w0000270N02|1K|#|#|#\r";
    door_print_here(s, -1, -1);
  }
  draw_status_lines(s);
  if (d.local_mode) {
    d.keybrd_shown = 0;
    toggle_keybrd(s);
  }
  s.screen.set_colours(7, 0);
  d.cur_fg = 7;
  d.cur_bg = 0;

  d.log_in_line = "IN: " + d.user_name + " " + s.clock.time_text().substr(0, 5) + " " +
                  s.clock.date_text() + " " + d.baud_text + " " + (d.ansi_mode == 1 ? "Color" : "Mono");

  show_screen(s, 1, -1);

  if (d.midnight_minutes > 0) {
    show_screen(s, 3, 0);
    for (;;) {
      door_get_key(s, 2);
      const std::string k = upper(d.in_key);
      if (k == "Y") break;
      if (k == "N") end_session(s, 6);
    }
  }

  if (d.ansi_mode != 1) {
    show_screen(s, 9, 0);
    for (;;) {
      door_get_key(s, 2);
      const std::string k = upper(d.in_key);
      if (k == "C") {
        d.ansi_mode = 1;
        break;
      }
      if (k == "M") {
        d.ansi_mode = 2;
        break;
      }
      if (k == "A") end_session(s, 5);
    }
  } else if (d.midnight_minutes == 0) {
    print_at(s, 23, 26, 14, -1, "* ");
    print_here(s, 15, -1, "Press ");
    print_here(s, 14, -1, "Any Key ");
    print_here(s, 15, -1, "to continue");
    print_here(s, 14, -1, " *");
    door_get_key(s, 0);
  }

  d.error_stage = 0;
  if (d.split_wipe) split_wipe_screen(s);
}

}  // namespace rb
