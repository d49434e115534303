// slbtool: builds screen libraries from readable sources, dumps any library
// back to sources, and draws a screen the way the door draws it.
//
//   slbtool build SRC_DIR -o FILE.SLB
//   slbtool dump FILE.SLB DIR
//   slbtool list FILE.SLB
//   slbtool show FILE.SLB N [M ...] [--mono] [--cfg FILE.CFG] [--print] [--remote]
//   slbtool png FILE.SLB N OUT.png [--mono] [--cfg FILE.CFG]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "door/program_info.h"
#include "door/screen_library.h"
#include "door/session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/link.h"
#include "platform/random.h"
#include "slb_source.h"
#ifdef RB_HAVE_ANSILOVE
#include "png.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace rb;

const char* help_text() {
  return "usage:\n"
         "  slbtool build SRC_DIR -o FILE.SLB   compile screen sources into a library\n"
         "  slbtool dump FILE.SLB DIR           write a library back to sources\n"
         "  slbtool list FILE.SLB               print the library's index\n"
         "  slbtool show FILE.SLB N [M ...]     draw screen N (then M over it ...)\n"
         "      --mono        as on a monochrome local screen\n"
         "      --cfg FILE    take the BBS, sysop, BBS type and comment from a RATLBONE.CFG\n"
         "      --print       print the screen rows as UTF-8 text with colours and exit\n"
         "      --remote      write the bytes a caller receives to standard output\n"
         "  slbtool png FILE.SLB N OUT.png      render screen N as a caller sees it into a PNG\n"
         "      --mono        as a monochrome caller sees it\n"
         "      --cfg FILE    as for show\n"
         "  slbtool --help | --version\n"
         "Exit status: 0 done, 1 a file could not be read, written or compiled, 2 bad usage.\n"
         "See man slbtool, and screens.md beside the sysop guide for the source format.\n";
}

// Returns the exit status for bad usage, so a command can end with "return usage()".
int usage() {
  std::cerr << help_text();
  return 2;
}

// Binary mode keeps CR LF and every code page 437 byte as stored. An empty file gives an empty
// string; nullopt means that the file could not be opened.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool write_file_atomically(const std::string& path, const std::string& bytes) {
  // The new bytes go to a file beside the target, so the rename stays within one file system and a
  // reader never meets a half-written library under the final name.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Buffered bytes may fail only when they are flushed, so the stream is tested after this. The
    // block then closes the file before it is renamed.
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) fs::remove(tmp, ec);
  return !ec;
}

int cmd_build(const std::vector<std::string>& args) {
  std::string src, out;
  for (size_t i = 0; i < args.size(); ++i) {
    // A "-o" with nothing after it fails this test and is taken as a plain word: the source
    // directory if none was given yet, else bad usage.
    if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
    else if (src.empty()) src = args[i];
    else return usage();
  }
  if (src.empty() || out.empty()) return usage();
  slb::BuildResult r = slb::compile_directory(src);
  for (const auto& w : r.warnings) std::cerr << w << "\n";
  for (const auto& e : r.errors) std::cerr << e << "\n";
  // Warnings alone let the build go on. An error ends it before the output is touched, so a
  // library from an earlier build survives broken sources.
  if (!r.errors.empty()) return 1;
  if (!write_file_atomically(out, slb::build_library(r.entries))) {
    std::cerr << out << ": cannot write\n";
    return 1;
  }
  return 0;
}

// Gives nullopt only when the file cannot be read. Damaged entries are reported on standard error
// but still returned, and the caller decides: dump carries on with them, png refuses the library.
std::optional<slb::ReadResult> load_library(const std::string& path) {
  auto image = read_file(path);
  if (!image) {
    std::cerr << path << ": cannot read\n";
    return std::nullopt;
  }
  slb::ReadResult r = slb::read_library(*image);
  for (const auto& p : r.problems) std::cerr << path << ": " << p << "\n";
  return r;
}

int cmd_dump(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage();
  auto r = load_library(args[0]);
  if (!r) return 1;
  std::string err = slb::dump_library(r->entries, args[1]);
  if (!err.empty()) {
    std::cerr << err << "\n";
    return 1;
  }
  return 0;
}

int cmd_list(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage();
  // The raw image is kept beside the parsed library because Entry holds no start or length, and
  // the list shows these as the index stores them.
  auto image = read_file(args[0]);
  if (!image) {
    std::cerr << args[0] << ": cannot read\n";
    return 1;
  }
  auto r = load_library(args[0]);
  if (!r) return 1;
  std::printf("  No.    start  length  name\n");
  for (size_t k = 0; k < r->entries.size(); ++k) {
    // Entry k begins at byte k * 28: k = 2 is read from byte 56 and printed as number 3.
    ScreenIndexEntry e = parse_index_entry(std::string_view(*image).substr(k * slb::kEntrySize, slb::kEntrySize));
    std::printf("  %3zu  %7d  %6d  %s\n", k + 1, e.start, e.length, cp437_to_utf8(e.name).c_str());
  }
  return 0;
}

// Sample values for the macros, or the BBS's own from a configuration file.
void fill_samples(Session& s, const std::string& cfg_path) {
  // The samples are set before the configuration file is tried, so an absent or unreadable one
  // leaves a full set of values for the macros.
  s.d.game_title = "Rattle-Bones";
  s.d.base_name = "RATLBONE";
  s.d.version_text = "1.3";
  s.d.copyright_text = "Copyright (c) the Rattle-Bones authors";
  s.d.midnight_minutes = 20;
  s.d.user_name = "SAMPLE CALLER";
  s.cfg.bbs_name = "The Dice Den BBS";
  s.cfg.sysop_name = "Sam Sysop";
  s.cfg.bbs_type = "Synchronet";
  s.cfg.comment = "Dedicated to every caller who ever rolled a triple";
  if (cfg_path.empty()) return;
  auto text = read_file(cfg_path);
  if (!text) {
    std::cerr << cfg_path << ": cannot read; using sample names\n";
    return;
  }
  std::vector<std::string> lines;
  std::istringstream in(*text);
  std::string l;
  while (std::getline(in, l)) {
    // getline removes only the LF, so the CR of a DOS line would otherwise end up in the names.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // Only blanks are trimmed. A blank line is kept as an empty string, because the values below
    // are found by their line position.
    const size_t a = l.find_first_not_of(' '), b = l.find_last_not_of(' ');
    lines.push_back(a == std::string::npos ? std::string() : l.substr(a, b - a + 1));
  }
  // Makes the indexes below valid for a short file. Lines it lacks become empty, so they replace
  // the samples with empty values.
  lines.resize(14);
  s.cfg.bbs_name = lines[2];
  s.cfg.sysop_name = lines[3];
  s.cfg.bbs_type = lines[9];
  s.cfg.comment = lines[10].substr(0, 50);
}

// The screen as UTF-8 text with colour sequences, for a pager or a log.
std::string render_rows(const Screen& screen, int last_row) {
  // PC attributes count blue as 1 and red as 4, ANSI the other way round; this table maps the one
  // order to the other.
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string out;
  for (int r = 1; r <= last_row; ++r) {
    // No colour is in force at the start of a row, since the row before ended with a reset; -1
    // makes the first cell write its own.
    int attr = -1;
    for (int c = 1; c <= Screen::kCols; ++c) {
      const Cell cell = screen.cell(r, c);
      if (cell.attr != attr) {
        attr = cell.attr;
        // Attribute 0x1E has foreground 14 and background 1, which gives 90 + 3 and 40 + 4, so
        // "0;93;44". The mask 0x07 drops the top bit, leaving eight backgrounds.
        const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
        out += "\x1b[0;" + std::to_string((fg >= 8 ? 90 : 30) + kAnsi[fg & 7]) + ";" +
               std::to_string(40 + kAnsi[bg]) + "m";
      }
      append_utf8(out, cp437_glyph(cell.ch));
    }
    out += "\x1b[0m\n";
  }
  return out;
}

// Runs in a scratch directory holding the library as RATLBONE.SLB, since the
// door finds its library by its base name in the current directory.
class ScratchDir {
 public:
  // Each step that fails returns with ok_ still false, and the members filled so far tell the
  // destructor what to undo. Test ok() before drawing, or the door would look for its library in
  // the wrong directory.
  explicit ScratchDir(const std::string& library) {
    path_ = make_scratch_directory("slbtool");
    if (path_.empty()) return;
    std::error_code ec;
    fs::copy_file(library, fs::path(path_) / "RATLBONE.SLB", ec);
    if (ec) return;
    // Remembered before the change below, as the destructor needs it to go back.
    old_ = fs::current_path(ec);
    fs::current_path(path_, ec);
    ok_ = !ec;
  }
  ~ScratchDir() {
    std::error_code ec;
    // The process must leave the directory before it is removed, or it would be left with a
    // working directory that no longer exists.
    if (!old_.empty()) fs::current_path(old_, ec);
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  fs::path old_;
  bool ok_ = false;
};

// The first free word is the library and the later ones are screen numbers, drawn in the order
// given. All checks on them come before the session is made, so a bad number leaves nothing half
// drawn.
int cmd_show(const std::vector<std::string>& args) {
  std::string library, cfg;
  std::vector<int> numbers;
  bool mono = false, print = false, remote = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--mono") mono = true;
    else if (a == "--print") print = true;
    else if (a == "--remote") remote = true;
    else if (a == "--cfg" && i + 1 < args.size()) cfg = args[++i];
    else if (library.empty()) library = a;
    else {
      char* end = nullptr;
      long n = std::strtol(a.c_str(), &end, 10);
      // The *end test rejects "12x", and an empty word fails as 0. The upper bound keeps the
      // number within the int16_t that show_screen is given.
      if (!end || *end || n < 1 || n > 32767) return usage();
      numbers.push_back(static_cast<int>(n));
    }
  }
  if (library.empty() || numbers.empty()) return usage();
  if (!fs::exists(library)) {
    std::cerr << library << ": no such file\n";
    return 1;
  }
  auto lib = load_library(library);
  if (!lib) return 1;
  for (const int n : numbers) {
    // The size test comes first and guards the index: with 57 entries, 57 reads element 56 and 58
    // is refused unread.
    if (static_cast<size_t>(n) > lib->entries.size() || !lib->entries[n - 1].used) {
      std::cerr << library << ": has no screen " << n << "\n";
      return 1;
    }
  }
  const std::string lib_abs = fs::absolute(library).string();
  std::string cfg_abs = cfg.empty() ? std::string() : fs::absolute(cfg).string();

  // The real terminal is taken over only when standard output is one and neither output option was
  // given; otherwise the session draws into memory through a NullConsole.
  const bool draw = !print && !remote && isatty(1);
  std::unique_ptr<Console> console =
      draw ? make_terminal_console(0, 1) : std::unique_ptr<Console>(std::make_unique<NullConsole>());
  FakeLink link;
  SystemClock clock;
  SystemRandom random;
  Session s(*console, link, clock, random);
  fill_samples(s, cfg_abs);
  s.d.local_adapter = mono ? 2 : 1;
  s.d.ansi_mode = mono ? 2 : 1;
  s.d.local_mode = remote ? 0 : -1;
  // The fake link collects what the session sends to the caller, and take() hands it over once all
  // the screens are drawn.
  if (remote) {
    int16_t irq = 0;
    link.serial_open(1, irq, 0, 0, 0, 3, 0);
    s.d.port_open = -1;
  }

  {
    // This block bounds the scratch directory's life: it is left and deleted at the closing brace,
    // and on the early returns inside as well.
    ScratchDir scratch(lib_abs);
    if (!scratch.ok()) {
      std::cerr << "cannot make a scratch directory for " << library << "\n";
      return 1;
    }
    for (size_t k = 0; k < numbers.size(); ++k) {
      try {
        // Only the first screen gets 1, so "show FILE 3 5" draws 5 over what 3 left behind.
        show_screen(s, static_cast<int16_t>(numbers[k]), k == 0 ? 1 : 0);
      } catch (const RuntimeError& e) {
        std::cerr << "screen " << numbers[k] << ": cannot be read (error " << e.code() << ")\n";
        return 1;
      }
    }
  }

  // Messages go to standard error throughout, so standard output carries nothing but the caller's
  // bytes and can be piped.
  if (remote) {
    std::cout << link.take();
    return 0;
  }
  // Leaves before the caption is drawn and stops at row 23, so the text holds only the screen
  // itself.
  if (print) {
    std::cout << render_rows(s.screen, 23);
    return 0;
  }

  // The status lines are the sysop's: a caption there is out of every screen's way.
  const int n = numbers.back();
  const std::string name =
      static_cast<size_t>(n) <= lib->entries.size() ? lib->entries[n - 1].name : std::string();
  // Opened to all 25 rows for the caption and set back to rows 1 to 23 once it is written.
  s.screen.set_window(1, 25);
  s.screen.set_colours(0, 7);
  // 0x70 is foreground 0 on background 7, the same pair as in set_colours above, so the bar and
  // its text match.
  s.screen.scroll(24, 1, 25, 80, 0, 0x70);
  s.screen.move_to(24, 2);
  // How to leave goes on row 24, which an 80 x 24 terminal still shows.
  s.screen.print("slbtool: screen " + std::to_string(n) + " \"" + name + "\"" +
                 (mono ? "  (monochrome)" : "") + "   Any key leaves.");
  s.screen.move_to(25, 2);
  s.screen.print("Rows 24-25 are the sysop's status lines.");
  s.screen.set_window(1, 23);
  s.screen.show_cursor(false);
  console->present(s.screen);
  if (console->input_fd() >= 0) {
    SystemClock clock;
    for (;;) {
      // Made afresh each round, so revents never carries over from an earlier wait.
      pollfd p{console->input_fd(), POLLIN, 0};
      clock.wait(std::span<pollfd>(&p, 1), 0.2);
      // Keys are read before the hangup test, so one that arrives together with a hangup still
      // counts. Without that test a closed terminal would keep the loop running for good.
      if (!console->read_key().empty()) break;
      if (p.revents & (POLLHUP | POLLERR)) break;
    }
  } else if (draw) {
    // The caption is already drawn here, hence 25 rows and not the 23 of --print.
    std::cout << render_rows(s.screen, 25);
  }
  console->restore();
  return 0;
}

#ifdef RB_HAVE_ANSILOVE
// The caller's whole 80 x 25 screen in the PC's memory layout: character,
// attribute, cell after cell.
std::string screen_cells(const Screen& screen) {
  // Two bytes a cell, row by row, so 80 x 25 cells make 4000 bytes and row 2 begins at byte 160.
  std::string cells;
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c) {
      const Cell cell = screen.cell(r, c);
      cells += static_cast<char>(cell.ch);
      cells += static_cast<char>(cell.attr);
    }
  return cells;
}

// Draws one screen in memory through the same session and show_screen path as cmd_show, then hands
// the cells to png::save. No terminal is needed.
int cmd_png(const std::vector<std::string>& args) {
  std::string library, number, out, cfg;
  bool mono = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--mono") mono = true;
    else if (a == "--cfg" && i + 1 < args.size()) cfg = args[++i];
    else if (library.empty()) library = a;
    else if (number.empty()) number = a;
    else if (out.empty()) out = a;
    else return usage();
  }
  // The free words fill library, number and out in that order, so testing the last one covers all
  // three.
  if (out.empty()) return usage();
  char* end = nullptr;
  const long n = std::strtol(number.c_str(), &end, 10);
  if (!end || *end || n < 1 || n > 32767) {
    std::cerr << number << ": not a screen number\n";
    return 1;
  }
  if (!fs::is_regular_file(library)) {
    std::cerr << library << ": no such file\n";
    return 1;
  }
  auto lib = load_library(library);
  if (!lib) return 1;
  // A picture of a damaged library would show what the door never draws.
  if (!lib->problems.empty() || lib->entries.empty()) {
    std::cerr << library << ": not a usable screen library\n";
    return 1;
  }
  if (static_cast<size_t>(n) > lib->entries.size() || !lib->entries[n - 1].used) {
    std::cerr << library << ": has no screen " << n << "\n";
    return 1;
  }

  NullConsole console;
  FakeLink link;
  SystemClock clock;
  SystemRandom random;
  Session s(console, link, clock, random);
  fill_samples(s, cfg.empty() ? std::string() : fs::absolute(cfg).string());
  s.d.local_adapter = mono ? 2 : 1;
  s.d.ansi_mode = mono ? 2 : 1;
  s.d.local_mode = -1;
  {
    // The block must end before the picture is saved. Only then is the caller's directory current
    // again, so that a relative output name resolves there and not inside the scratch directory.
    ScratchDir scratch(fs::absolute(library).string());
    if (!scratch.ok()) {
      std::cerr << "cannot make a scratch directory for " << library << "\n";
      return 1;
    }
    try {
      show_screen(s, static_cast<int16_t>(n), 1);
    } catch (const RuntimeError& e) {
      std::cerr << "screen " << n << ": cannot be read (error " << e.code() << ")\n";
      return 1;
    }
  }
  // Rows 24 and 25 are the sysop's on the local screen; a caller's stay blank.
  s.screen.set_window(1, 25);
  // 0x07 is foreground 7 on background 0, the plain colours, unlike the reversed bar that cmd_show
  // draws on these rows.
  s.screen.scroll(24, 1, 25, 80, 0, 0x07);
  const std::string err = png::save(screen_cells(s.screen), fs::absolute(out).string());
  if (!err.empty()) {
    std::cerr << err << "\n";
    return 1;
  }
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Asked before the argument count is tested; a status that comes back ends the program without
  // running a command.
  if (auto status = answer_info_options(argc, argv,
                                        {"slbtool", door_version(), help_text(), {"--mono", "--cfg", "--print", "--remote"}}))
    return *status;
  if (argc < 2) return usage();
  const std::string cmd = argv[1];
  // argc is at least 2 here, so argv + 2 is at most the end of the arguments. A command given
  // alone gets an empty list and answers with the usage text.
  std::vector<std::string> args(argv + 2, argv + argc);
  if (cmd == "build") return cmd_build(args);
  if (cmd == "dump") return cmd_dump(args);
  if (cmd == "list") return cmd_list(args);
  if (cmd == "show") return cmd_show(args);
#ifdef RB_HAVE_ANSILOVE
  if (cmd == "png") return cmd_png(args);
#else
  // The command stays known in this build, so the user learns what is lacking instead of getting
  // the usage text.
  if (cmd == "png") {
    std::cerr << "slbtool png: this slbtool was built without libansilove (apt-get install libansilove-dev and build again)\n";
    return 1;
  }
#endif
  return usage();
}
