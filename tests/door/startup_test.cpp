/*
 * Runs the door's start-up code against a scripted console, link, clock and random source, and
 * checks what it leaves behind. A typical test writes a configuration and a drop file in the
 * temporary directory, sets the command tail, and calls load_start_up or door_start through
 * run_top, which turns the exceptions that end a run into an Ended value. The checks then read the
 * session data, the marker on the local screen, the fake link and RATLBONE.ERR. The files have to
 * be in place before the run, since they are read during it. Session data carries over from one
 * load to the next, so tests that load repeatedly either reset the fields they check or build a
 * fresh StartSession for each case. The last tests call the time limit, status line and screen
 * wipe functions directly.
 */
#include "door/startup.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "door/input.h"
#include "door/numbers.h"
#include "sysop/setup_form.h"
#include "start_fixture.h"

namespace rb {
namespace {

using test::config_lines;
using test::crlf_lines;
using test::door_sys;
using test::Ended;
using test::marker;
using test::screen_shows;

// The members depend on their order: `s` is a reference into `t`, so `t` has to be declared first.
// The counters are initialised before the constructor body installs the hooks that increment them.
class Startup : public ::testing::Test {
 protected:
  // A RATLBONE_MONO left in the developer's environment would change the adapter the door reports
  // and bring up the display question, so it is removed before each test.
  Startup() {
    ::unsetenv("RATLBONE_MONO");
    // The library gets 17 entries, up to the highest number listed. The numbers left out, such as
    // 2 and 12, hold empty text, so a test that expects one of them has to add it here first.
    test::write_marked_library(t.dir, {1, 3, 9, 10, 11, 13, 15, 16, 17});
    s.run_setup = [this](Session&) { ++setup_runs; };
    // The local mode is recorded at the moment of the call, because the tests need to know what
    // the editor was given and not what the session holds after the run.
    s.run_editor = [this](Session& session) {
      ++editor_runs;
      editor_saw_local = session.d.local_mode != 0;
    };
  }
  // A second call within a test writes the file again from the default lines, so changes made by
  // an earlier call do not add up.
  void config(std::initializer_list<std::pair<int, std::string>> changes = {}) {
    t.dir.write("RATLBONE.CFG", crlf_lines(config_lines(changes)));
  }
  // Stops after the configuration, drop file and port are dealt with, so Returned means that a
  // session is ready to start. Nothing in the session is reset here: what an earlier load left is
  // still there.
  Ended load(const std::string& tail) {
    s.command_tail = tail;
    return test::run_top(s, [&] { load_start_up(s); });
  }
  // Goes on to the screens and questions shown to the caller, so the keys a test needs have to be
  // supplied beforehand through the link or type_later.
  Ended start(const std::string& tail) {
    s.command_tail = tail;
    return test::run_top(s, [&] { door_start(s); });
  }
  bool shows(int screen) { return screen_shows(s.screen, marker(screen)); }
  // A missing file reads as an empty string, so a comparison with "" holds whether or not the log
  // was created.
  std::string err_log() { return t.dir.exists("RATLBONE.ERR") ? t.dir.read("RATLBONE.ERR") : ""; }

  test::StartSession t;
  Session& s = t.s;
  int setup_runs = 0, editor_runs = 0;
  bool editor_saw_local = false;
};

// Words count in either case, with a leading slash, and run together as in LOCALSPLIT. The two
// path cases hold the same words as directory names, where they must not switch a mode on.
TEST_F(Startup, CommandWords) {
  struct Case {
    const char* tail;
    bool local, setup, edit;
    const char* path;
  } cases[] = {
      {"local", true, false, false, ""},
      {"  /LOCAL", true, false, false, ""},
      {"LOCALSPLIT", true, false, false, ""},
      {"SETUP EDIT", false, true, true, ""},
      {"/bbs/setup/local/door.sys", false, false, false, "/bbs/setup/local/door.sys"},
      {"fossil nodes/edit/DOOR.SYS alias", false, false, false, "nodes/edit/DOOR.SYS"},
  };
  for (const auto& c : cases) {
    CommandTail w = read_command_tail(c.tail);
    EXPECT_EQ(w.has("LOCAL"), c.local) << c.tail;
    EXPECT_EQ(w.has("SETUP"), c.setup) << c.tail;
    EXPECT_EQ(w.has("EDIT"), c.edit) << c.tail;
    EXPECT_EQ(w.drop_path, c.path) << c.tail;
  }
  // Words after the drop file path still count: here the path is taken out of the middle and ALIAS
  // is found behind it.
  EXPECT_TRUE(read_command_tail("fossil nodes/edit/DOOR.SYS alias").has("ALIAS"));
  // The leading blank is gone from `whole`, which lets a lone question mark be recognised however
  // it was spaced.
  EXPECT_EQ(read_command_tail(" ?").whole, "?");
}

TEST_F(Startup, SysopModesBranchOff) {
  // No configuration: SETUP, then the program ends.
  EXPECT_EQ(load("LOCAL"), Ended::Program);
  EXPECT_EQ(setup_runs, 1);
  // Stage 1 shows that the run got no further than the configuration. A load that completes ends
  // at stage 8.
  EXPECT_EQ(s.d.error_stage, 1);

  config();
  EXPECT_EQ(load("edit setup"), Ended::Program);  // SETUP is tested first
  EXPECT_EQ(setup_runs, 2);
  EXPECT_EQ(editor_runs, 0);

  // Cleared so that a local mode left by the earlier loads cannot satisfy the editor_saw_local
  // check: the EDIT branch itself has to set it before calling the editor.
  s.d.local_mode = 0;
  EXPECT_EQ(load("Edit"), Ended::Program);
  EXPECT_EQ(editor_runs, 1);
  EXPECT_TRUE(editor_saw_local);
  EXPECT_EQ(s.screen.attribute(), 0x07);
}

// Without RATLBONE.CFG, SETUP writes the file the door reads unless the tail
// names another; a tail of command words and a drop file names none.
TEST_F(Startup, MissingConfigurationSetupFile) {
  // This hook replaces the counting one from the fixture, so setup_runs stays 0 in this test. It
  // works out the file name from the command tail as the hook finds it.
  std::string edited;
  s.run_setup = [&](Session& session) { edited = setup_file_name(session.command_tail, "RATLBONE.CFG"); };
  // No configuration is written in this test, so each tail ends in SETUP, even EDIT. A leading
  // SETUP is dropped from the name, while one unknown word makes the whole tail the name, as
  // "LOCAL X" shows.
  struct Case {
    const char* tail;
    const char* file;
  } cases[] = {
      {"LOCAL", "RATLBONE.CFG"},
      {"local split alias", "RATLBONE.CFG"},
      {"/LOCAL", "RATLBONE.CFG"},
      {"LOCALSPLIT", "RATLBONE.CFG"},
      {"?", "RATLBONE.CFG"},
      {"EDIT", "RATLBONE.CFG"},
      {"SETUP LOCAL", "RATLBONE.CFG"},
      {"nodes/1/door32.sys utf8", "RATLBONE.CFG"},
      {"SETUP NODE2.CFG", "NODE2.CFG"},
      {"NODE2.CFG", "NODE2.CFG"},
      {"LOCAL X", "LOCAL X"},
  };
  for (const auto& c : cases) {
    // Without this, a case in which the hook never ran would compare against the name left by the
    // case before it and could pass.
    edited.clear();
    EXPECT_EQ(load(c.tail), Ended::Program) << c.tail;
    EXPECT_EQ(edited, c.file) << c.tail;
  }
}

// The FOSSIL word without a sysop mode: the caller is on standard
// input/output and SETUP cannot run there.
TEST_F(Startup, MissingConfigurationWithFossil) {
  ::testing::internal::CaptureStderr();
  const Ended ended = load("FOSSIL");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ended, Ended::Program);
  EXPECT_EQ(setup_runs, 0);
  // The message names the current directory, so the expected text is built from it at run time and
  // not written out.
  const std::string folder = std::filesystem::current_path().string();
  EXPECT_EQ(err, "ratlbone: RATLBONE.CFG not found in " + folder +
                     "; run \"ratlbone SETUP\" in that folder to write it\n");
  // Comparing the whole of what was sent also shows that the caller gets this one line and none of
  // the detail meant for the sysop.
  EXPECT_EQ(t.link.sent, "Rattle-Bones is not set up on this system yet. Please tell the sysop.\r\n");
  EXPECT_TRUE(s.d.port_open) << "terminate sends the line and releases the link";
  EXPECT_FALSE(t.dir.exists("RATLBONE.LOG"));
  EXPECT_FALSE(t.dir.exists("RATLBONE.ERR"));

  // A sysop mode named with it is the sysop's run on the console.
  EXPECT_EQ(load("FOSSIL SETUP"), Ended::Program);
  EXPECT_EQ(load("LOCAL FOSSIL"), Ended::Program);
  // Counts both loads above. The first load of the test added nothing, so 2 means that each of
  // these tails reached SETUP.
  EXPECT_EQ(setup_runs, 2);
}

// With the FOSSIL word a drop file's local form still has a caller on
// standard input/output; without it the session is at the console.
TEST_F(Startup, LocalDropFileWithFossil) {
  struct Case {
    const char* what;
    const char* drop_name;
    std::vector<std::string> lines;
    const char* tail;
    bool remote;
  } cases[] = {
      {"DOOR.SYS COM0: with FOSSIL", "DOOR.SYS", door_sys({{1, "COM0:"}, {19, "30"}}), "FOSSIL", true},
      {"DOOR.SYS COM0: alone", "DOOR.SYS", door_sys({{1, "COM0:"}, {19, "30"}}), "", false},
      {"DOOR32.SYS comm type 0 with FOSSIL", "DOOR32.SYS",
       {"0", "0", "0", "Test BBS", "5", "Mary Major", "mm", "10", "30", "1", "4"}, "fossil", true},
      {"DOOR32.SYS comm type 0 alone", "DOOR32.SYS",
       {"0", "0", "0", "Test BBS", "5", "Mary Major", "mm", "10", "30", "1", "4"}, "", false},
  };
  for (const auto& c : cases) {
    // A new session per case, because a local mode or open link from one case would otherwise show
    // up in the checks of the next.
    test::StartSession fresh;
    fresh.dir.write("RATLBONE.CFG", crlf_lines(config_lines({{5, c.drop_name}})));
    fresh.dir.write(c.drop_name, crlf_lines(c.lines));
    fresh.s.command_tail = c.tail;
    EXPECT_EQ(test::run_top(fresh.s, [&] { load_start_up(fresh.s); }), Ended::Returned) << c.what;
    EXPECT_EQ(fresh.s.d.local_mode == 0, c.remote) << c.what;
    EXPECT_EQ(fresh.link.open, c.remote) << c.what;
    EXPECT_EQ(fresh.s.d.port_open != 0, c.remote) << c.what;
    // The speed text follows the drop file and not the mode, so a remote caller reads "Local" here
    // too. Code that needs to know whether there is a caller has to look at local_mode.
    EXPECT_EQ(fresh.s.d.baud_text, "Local") << c.what;
    // Five seconds are held back from the allowance: 30 * 60 - 5 = 1795.
    EXPECT_EQ(fresh.s.d.seconds_allowed, 30 * 60 - 5) << c.what;
    if (c.remote) {
      EXPECT_EQ(fresh.s.d.use_fossil, Link::kFossilAnswer) << c.what;
      // -1 means that no handle was handed down: the caller is reached through the FOSSIL choice
      // alone.
      EXPECT_EQ(fresh.link.options.inherited_fd, -1) << c.what;
    }
  }
}

TEST_F(Startup, QuestionMarkAloneShowsTheHelpScreen) {
  config();
  EXPECT_EQ(load("?"), Ended::Program);
  EXPECT_TRUE(shows(10));
  EXPECT_EQ(err_log(), "");
}

TEST_F(Startup, LocalSession) {
  config({{4, "Jane Sysop"}});
  EXPECT_EQ(load("local"), Ended::Returned);
  EXPECT_TRUE(s.d.local_mode);
  EXPECT_EQ(s.d.user_name, "JANE SYSOP");
  EXPECT_EQ(s.d.baud_text, "Local");
  // A local session gets the longest allowance, 99 minutes less five seconds, which is 5935.
  EXPECT_EQ(s.d.seconds_allowed, 99 * 60 - 5);
  EXPECT_FALSE(t.link.open);

  // Reset so that the second load has to set local mode again from its own command tail.
  s.d.local_mode = 0;
  EXPECT_EQ(load("LOCAL ALIAS SPLIT"), Ended::Returned);
  // With ALIAS the configured sysop name gives way to a fixed one; the configuration is the same
  // as in the load above.
  EXPECT_EQ(s.d.user_name, "SYSOP");
  EXPECT_TRUE(s.d.split_wipe);
}

TEST_F(Startup, RemoteSessionFromDoorSys) {
  config({{1, "&H2F8/3"}, {6, "NODE1\\"}});
  std::filesystem::create_directory("node1");
  // The BBS writes the name in lower case; the configuration says DOOR.SYS.
  t.dir.write("node1/door.sys", crlf_lines(door_sys({{10, "john\tsmith "}})));
  EXPECT_EQ(load("utf8"), Ended::Returned);
  EXPECT_FALSE(s.d.local_mode);
  // The tab inside the name became a blank, the blank at its end was dropped and the letters were
  // raised.
  EXPECT_EQ(s.d.user_name, "JOHN SMITH");
  EXPECT_EQ(s.d.baud_text, "38400");
  EXPECT_EQ(s.d.ansi_mode, 1);
  EXPECT_EQ(s.cfg.com_port, "&H2F8");
  EXPECT_EQ(s.cfg.com_irq, "3");
  // The base address is converted from hexadecimal: &H2F8 is 2 * 256 + 15 * 16 + 8 = 760.
  EXPECT_EQ(t.link.opened_port, 760);
  EXPECT_EQ(t.link.carrier_mode, 1);
  EXPECT_TRUE(t.link.options.utf8);
  EXPECT_TRUE(s.d.port_open);
  EXPECT_EQ(s.d.error_stage, 8);
}

TEST_F(Startup, DropFileFromTheCommandLine) {
  // The configuration asks for DOOR.SYS, which is never written here, so the load can succeed only
  // if the path on the command line takes precedence.
  config({{5, "DOOR.SYS"}});
  std::filesystem::create_directories("bbs/setup/local");
  t.dir.write("bbs/setup/local/door32.sys",
              crlf_lines({"2", "9", "57600", "Test BBS", "5", "Mary Major", "mm", "10", "30", "1", "4"}));
  EXPECT_EQ(load("bbs/setup/local/door32.sys"), Ended::Returned);
  // The path contains "setup" and "local" as directory names. Neither may act as a command word,
  // hence no SETUP run and no local mode.
  EXPECT_EQ(setup_runs, 0);
  EXPECT_FALSE(s.d.local_mode);
  EXPECT_EQ(s.d.user_name, "MARY MAJOR");
  EXPECT_EQ(s.d.node_id, "4");
  EXPECT_EQ(t.link.options.inherited_fd, 9);
  EXPECT_EQ(t.link.options.inherited_type, 2);
  EXPECT_TRUE(s.d.port_open);
}

TEST_F(Startup, DevicePathPort) {
  config({{1, "/dev/ttyUSB0"}});
  t.dir.write("DOOR.SYS", crlf_lines(door_sys()));
  EXPECT_EQ(load(""), Ended::Returned);
  EXPECT_EQ(t.link.options.device_path, "/dev/ttyUSB0");
  // With a device path the port number is 1, not 0, which is the value refused with screen 17. The
  // path is what identifies the device.
  EXPECT_EQ(t.link.opened_port, 1);
}

// TELNET: standard input/output in telnet, as FOSSIL takes it, with or
// without that word; a DOOR32.SYS socket speaks telnet by its comm type.
TEST_F(Startup, TelnetWord) {
  // An empty port line is refused with screen 17 when no command word is given, so a load that
  // returns shows that the word made the serial port unnecessary.
  config({{1, ""}});
  t.dir.write("DOOR.SYS", crlf_lines(door_sys()));
  EXPECT_EQ(load("telnet"), Ended::Returned);
  EXPECT_TRUE(t.link.options.telnet);
  EXPECT_EQ(s.d.use_fossil, Link::kFossilAnswer);
  EXPECT_TRUE(s.d.port_open);

  t.dir.write("DOOR32.SYS", crlf_lines({"2", "9", "57600", "Test BBS", "5", "Mary Major", "mm", "10", "30", "1"}));
  config({{5, "DOOR32.SYS"}});
  // The options still hold what the first load put there, so they are emptied to make the checks
  // below speak for this load.
  t.link.options = {};
  EXPECT_EQ(load("TELNET"), Ended::Returned);
  EXPECT_EQ(t.link.options.inherited_fd, 9);
  // The first load left kFossilAnswer here and the test does not clear it, so 0 also shows that a
  // load replaces the value from an earlier one.
  EXPECT_EQ(s.d.use_fossil, 0);
  // The FOSSIL word alike: the line DOOR32.SYS names is the caller's (the
  // sysop guide says so), and the status line shows no " F".
  t.link.options = {};
  EXPECT_EQ(load("FOSSIL"), Ended::Returned);
  EXPECT_EQ(t.link.options.inherited_fd, 9);
  EXPECT_EQ(s.d.use_fossil, 0);
  // The " F" mark on the status line follows use_fossil, so a sysop sees it when the FOSSIL line
  // is in use and not merely because the word was typed.
  EXPECT_EQ(status_baud_text(s.d).find(" F"), std::string::npos) << status_baud_text(s.d);
}

// SETUP writes the port in capitals: the device is still found, as files are.
TEST_F(Startup, DevicePathInCapitalsFindsTheDevice) {
  // An ordinary empty file stands for the device. The fake link records the path without opening
  // it, so existing under that name is enough.
  t.dir.write("ttyv0", "");
  const std::string real = std::filesystem::absolute("ttyv0").string();
  std::string caps = real;
  // The cast to unsigned char is required: toupper is undefined for a negative value, and a path
  // may hold bytes above 127 where char is signed.
  for (char& c : caps) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  config({{1, caps}});
  t.dir.write("DOOR.SYS", crlf_lines(door_sys()));
  EXPECT_EQ(load(""), Ended::Returned);
  // The path handed to the link has to be the spelling found on disk, not the one in the
  // configuration.
  EXPECT_EQ(t.link.options.device_path, real);
}

TEST_F(Startup, FailuresEndOnTheirScreens) {
  struct Case {
    const char* what;
    std::vector<std::string> cfg;
    std::string drop_name;  // file written in the node directory
    std::vector<std::string> drop;
    int screen;
  } cases[] = {
      {"configuration of 10 lines", std::vector<std::string>(10, "x"), "", {}, 13},
      {"drop file missing", config_lines({{6, "NOWHERE\\"}}), "DOOR.SYS", door_sys(), 15},
      {"drop file of 61 lines", config_lines(), "DOOR.SYS", std::vector<std::string>(61, "x"), 16},
      {"lower-case DORINFO name", config_lines({{5, "dorinfo1.def"}}), "DORINFO1.DEF", {}, 11},
      {"unknown format", config_lines({{5, "USER.DAT"}}), "USER.DAT", {}, 11},
      {"DORINFO speed neither with a blank nor a number", config_lines({{5, "DORINFO1.DEF"}}), "DORINFO1.DEF",
       {"", "", "", "COM1", "fast"}, 17},
      {"DOOR32.SYS handle -1 without FOSSIL", config_lines({{5, "DOOR32.SYS"}}), "DOOR32.SYS",
       {"2", "-1", "38400", "BBS", "1", "Ann", "Ann", "10", "30", "1", "1"}, 17},
      {"DOOR32.SYS unknown comm type", config_lines({{5, "DOOR32.SYS"}}), "DOOR32.SYS",
       {"5", "7", "38400", "BBS", "1", "Ann", "Ann", "10", "30", "1", "1"}, 17},
      {"port 0", config_lines({{1, ""}}), "DOOR.SYS", door_sys(), 17},
      {"base address without interrupt", config_lines({{1, "&H3F8"}}), "DOOR.SYS", door_sys(), 17},
  };
  for (const auto& c : cases) {
    test::StartSession fresh;
    // Five different screens are marked, so a failure that ends on the wrong one of them shows
    // another number and is caught.
    test::write_marked_library(fresh.dir, {13, 15, 16, 17, 11});
    fresh.dir.write("RATLBONE.CFG", crlf_lines(c.cfg));
    // An empty name means that the case fails before a drop file is looked for, so none is
    // written.
    if (!c.drop_name.empty()) fresh.dir.write(c.drop_name, crlf_lines(c.drop));
    fresh.s.command_tail = "";
    EXPECT_EQ(test::run_top(fresh.s, [&] { load_start_up(fresh.s); }), Ended::Program) << c.what;
    EXPECT_TRUE(screen_shows(fresh.s.screen, marker(c.screen))) << c.what;
    // One line naming the file and the cause.
    const std::string err = fresh.dir.exists("RATLBONE.ERR") ? fresh.dir.read("RATLBONE.ERR") : "";
    // Exactly one line end means one entry: a failure logged twice on its way out would be caught
    // here.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    // The size picks the file to look for: the 10-line configuration must be blamed on
    // RATLBONE.CFG, the 14-line ones on their drop file. The log is raised to capitals because it
    // may repeat the lower-case spelling of the configuration, as with dorinfo1.def.
    EXPECT_NE(upper(err).find(c.cfg.size() < 11 ? "RATLBONE.CFG" : c.drop_name), std::string::npos)
        << c.what << ": " << err;
    // Each of these failures has to come before the port is opened, otherwise a caller's line
    // would be left in use.
    EXPECT_FALSE(fresh.link.open) << c.what;
  }
}

// The causes of screen 17, each named in RATLBONE.ERR with what to write.
TEST_F(Startup, ScreenSeventeenSaysWhichCauseApplied) {
  // `said` is a fragment of the log line, matched exactly, so a change to the wording of a message
  // has to be made here as well.
  struct Case {
    const char* what;
    const char* drop_name;
    std::vector<std::string> drop;
    const char* port;
    const char* said;
  } cases[] = {
      {"DORINFO speed", "DORINFO1.DEF", {"", "", "", "COM1", "fast"}, "1",
       "line 5, the speed, reads \"fast\": write it as 2400 BAUD,N,8,1 or as the number alone"},
      {"DOOR32.SYS handle", "DOOR32.SYS", {"2", "-1", "38400", "B", "1", "Ann", "Ann", "10", "30", "1"}, "1",
       "line 2, the handle, is -1, which is not open in the door: if the BBS runs the door on standard "
       "input/output, add FOSSIL to the door's command line"},
      {"DOOR32.SYS comm type", "DOOR32.SYS", {"7", "3", "38400", "B", "1", "Ann", "Ann", "10", "30", "1"}, "1",
       "line 1, the comm type, is 7, none of 0 (local), 1 (serial line) and 2 (telnet socket)"},
      {"no port", "DOOR.SYS", door_sys(), "", "line 1 of RATLBONE.CFG names no serial port"},
      {"base address", "DOOR.SYS", door_sys(), "&H3F8", "gives a base address without its IRQ"},
  };
  for (const auto& c : cases) {
    test::StartSession fresh;
    test::write_marked_library(fresh.dir, {17});
    fresh.dir.write("RATLBONE.CFG", crlf_lines(config_lines({{1, c.port}, {5, c.drop_name}})));
    fresh.dir.write(c.drop_name, crlf_lines(c.drop));
    // The case is recognised by its `what` text, so renaming it in the table also means changing
    // this comparison. Otherwise the fake link would go on treating handles as open.
    if (std::string(c.what) == "DOOR32.SYS handle") fresh.link.handles_open = false;
    EXPECT_EQ(test::run_top(fresh.s, [&] { load_start_up(fresh.s); }), Ended::Program) << c.what;
    EXPECT_TRUE(screen_shows(fresh.s.screen, marker(17))) << c.what;
    const std::string err = fresh.dir.read("RATLBONE.ERR");
    EXPECT_NE(err.find(std::string("the caller's details in ") + c.drop_name + " or the port were refused: "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
  }
}

// DOOR32.SYS never sends the door to a serial port: a handle it hands down
// open is the caller's line; one that is not open (-1 from a BBS that
// cannot pass a socket) with the FOSSIL or TELNET word means standard
// input/output.
TEST_F(Startup, Door32HandleNotOpenMeansStandardIoWithTheWord) {
  const std::string sample = std::string(RB_SOURCE_DIR) + "/tests/door/samples/first-bbs/DOOR32.SYS";
  for (const char* tail : {"FOSSIL", "telnet"}) {
    test::StartSession fresh;
    fresh.dir.write("RATLBONE.CFG", crlf_lines(config_lines({{1, "/dev/ttyS0"}, {5, "DOOR32.SYS"}})));
    fresh.dir.write("DOOR32.SYS", read_file(sample));
    fresh.s.command_tail = tail;
    EXPECT_EQ(test::run_top(fresh.s, [&] { load_start_up(fresh.s); }), Ended::Returned) << tail;
    EXPECT_EQ(fresh.link.options.inherited_fd, -1) << tail;
    EXPECT_EQ(fresh.link.options.device_path, "") << tail << ": no serial device";
    EXPECT_EQ(fresh.s.d.use_fossil, Link::kFossilAnswer) << tail;
    EXPECT_EQ(fresh.link.options.telnet, std::string(tail) == "telnet") << tail;
    EXPECT_FALSE(fresh.s.d.local_mode) << tail;
    EXPECT_EQ(fresh.s.d.user_name, "AMY WALKER");
    EXPECT_EQ(fresh.s.d.baud_text, "115200");
  }
  // A handle that is open is taken, word or no word.
  for (const char* tail : {"", "FOSSIL"}) {
    test::StartSession fresh;
    fresh.dir.write("RATLBONE.CFG", crlf_lines(config_lines({{5, "DOOR32.SYS"}})));
    fresh.dir.write("DOOR32.SYS", read_file(std::string(RB_SOURCE_DIR) +
                                            "/tests/door/samples/second-bbs/DOOR32-socket.SYS"));
    fresh.s.command_tail = tail;
    EXPECT_EQ(test::run_top(fresh.s, [&] { load_start_up(fresh.s); }), Ended::Returned) << tail;
    EXPECT_EQ(fresh.link.options.inherited_fd, 16) << tail;
    EXPECT_EQ(fresh.link.options.inherited_type, 2) << tail;
    EXPECT_EQ(fresh.s.d.use_fossil, 0) << tail;
  }
}

// Every drop file real boards wrote, read as the door reads it.
TEST_F(Startup, RealBoardsDropFilesReadAsTheyAre) {
  // The same file appears with different tails where the tail matters: ALIAS switches from the
  // real name to the alias, and FOSSIL decides whether a "Local" drop file has a remote caller.
  struct Case {
    const char* file;     // under tests/door/samples/
    const char* as;       // the name it is given (its format)
    const char* tail;
    const char* name;
    const char* baud;
    bool remote;
  } cases[] = {
      {"first-bbs/DOOR.SYS", "DOOR.SYS", "FOSSIL", "TIM SHORTKPI", "57600", true},
      {"first-bbs/DOOR32.SYS", "DOOR32.SYS", "FOSSIL", "AMY WALKER", "115200", true},
      {"first-bbs/DORINFO1.DEF", "DORINFO1.DEF", "FOSSIL", "IRIS IRIS", "57600", true},
      {"second-bbs/DOOR.SYS", "DOOR.SYS", "FOSSIL", "IRIS VALE", "38400", true},
      {"second-bbs/DOOR.SYS", "DOOR.SYS", "FOSSIL ALIAS", "IRIS VAL", "38400", true},
      {"second-bbs/DOOR32.SYS", "DOOR32.SYS", "FOSSIL", "DAX TER", "Local", true},
      {"second-bbs/DOOR32.SYS", "DOOR32.SYS", "FOSSIL ALIAS", "DAXTER", "Local", true},
      {"second-bbs/DOOR32.SYS", "DOOR32.SYS", "", "DAX TER", "Local", false},
      {"second-bbs/DOOR32-socket.SYS", "DOOR32.SYS", "ALIAS", "DAXTER", "38400", true},
      {"second-bbs/DORINFO1.DEF", "DORINFO1.DEF", "FOSSIL", "DAXTER", "38400", true},
      {"second-bbs/CHAIN.TXT", "CHAIN.TXT", "FOSSIL", "IRIS VALE", "38400", true},
      {"second-bbs/CALLINFO.BBS", "CALLINFO.BBS", "FOSSIL", "IRIS VALE", "38400", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.tail);
    test::StartSession fresh;
    fresh.dir.write("RATLBONE.CFG", crlf_lines(config_lines({{5, c.as}})));
    // The bytes are copied unchanged under the name in `as`, because the door chooses the format
    // by file name. DOOR32-socket.SYS would not be recognised under its own name.
    fresh.dir.write(c.as, read_file(std::string(RB_SOURCE_DIR) + "/tests/door/samples/" + c.file));
    fresh.s.command_tail = c.tail;
    // An assertion and not an expectation: if the load fails, the fields below were never filled
    // in, and their failures would hide the cause.
    ASSERT_EQ(test::run_top(fresh.s, [&] { load_start_up(fresh.s); }), Ended::Returned);
    EXPECT_EQ(fresh.s.d.user_name, c.name);
    EXPECT_EQ(fresh.s.d.baud_text, c.baud);
    EXPECT_EQ(fresh.s.d.local_mode == 0, c.remote);
    EXPECT_EQ(fresh.link.open, c.remote);
    EXPECT_EQ(fresh.s.d.ansi_mode, 1);
    // Every one gives more than 99 minutes (the first board's DOOR.SYS
    // always 256): the door's most.
    EXPECT_EQ(fresh.s.d.seconds_allowed, 99 * 60 - 5);
  }
}

TEST_F(Startup, HostileDropFilesEndCleanly) {
  std::string binary;
  // 37 is odd, so each run of 256 steps gives every byte value once and the 4096 bytes hold each
  // value 16 times. That makes 16 carriage returns and 16 line feeds, never side by side, 32 in
  // all. Three copies hold 96, past the limit of 60 lines.
  for (int k = 0; k < 4096; ++k) binary += static_cast<char>((k * 37) & 0xFF);
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    int screen;  // 0: the session starts
  } cases[] = {
      {"binary bytes", "DOOR.SYS", binary, 0},
      {"binary bytes with more than 60 line ends", "DOOR.SYS", binary + binary + binary, 16},
      {"one line of 100,000 characters", "DOOR.SYS", std::string(100000, 'x'), 0},
      {"lines of 100,000 characters", "DOOR.SYS", crlf_lines(std::vector<std::string>(52, std::string(100000, '7'))), 0},
      {"empty DOOR.SYS", "DOOR.SYS", "", 0},
      {"empty DORINFO1.DEF", "DORINFO1.DEF", "", 17},
      {"empty DOOR32.SYS", "DOOR32.SYS", "", 0},
  };
  for (const auto& c : cases) {
    test::StartSession fresh;
    test::write_marked_library(fresh.dir, {16, 17});
    fresh.dir.write("RATLBONE.CFG", crlf_lines(config_lines({{5, c.name}})));
    fresh.dir.write(c.name, c.bytes);
    fresh.s.command_tail = "";
    const Ended ended = test::run_top(fresh.s, [&] { load_start_up(fresh.s); });
    if (c.screen) {
      EXPECT_EQ(ended, Ended::Program) << c.what;
      EXPECT_TRUE(screen_shows(fresh.s.screen, marker(c.screen))) << c.what;
    } else {
      EXPECT_EQ(ended, Ended::Returned) << c.what;
      // An upper bound only: the minutes are read from meaningless text and may come out small or
      // negative, but they must not exceed the door's most.
      EXPECT_LE(fresh.s.d.seconds_allowed, 99 * 60 - 5) << c.what;
    }
  }
}

TEST_F(Startup, UnmatchedPercentIsReported) {
  config({{2, "Y"}, {6, "C:\\NODE%WCNODEID\\"}});
  EXPECT_EQ(load(""), Ended::Program);
  EXPECT_TRUE(screen_shows(s.screen, "Unexplainable Error"));
  EXPECT_NE(err_log().find("Rattle-Bones ERROR 0 on "), std::string::npos);
}

TEST_F(Startup, EnvironmentOnlyOnMultiNode) {
  ::setenv("RB_TEST_WCNODEID", "3", 1);
  std::filesystem::create_directory("NODE3");
  t.dir.write("NODE3/DOOR.SYS", crlf_lines(door_sys()));

  config({{2, "N"}, {6, "NODE%RB_TEST_WCNODEID%\\"}});
  EXPECT_EQ(load(""), Ended::Program);
  EXPECT_TRUE(shows(15));  // used as written: no such directory

  // A separate session with a directory of its own, so the refused load above leaves nothing
  // behind that could affect this one. Its configuration also uses a small "y", which has to count
  // as yes.
  test::StartSession multi;
  test::write_marked_library(multi.dir, {15});
  multi.dir.write("RATLBONE.CFG", crlf_lines(config_lines({{2, "y"}, {6, "NODE%RB_TEST_WCNODEID%\\"}})));
  std::filesystem::create_directory("NODE3");
  multi.dir.write("NODE3/DOOR.SYS", crlf_lines(door_sys()));
  EXPECT_EQ(test::run_top(multi.s, [&] { load_start_up(multi.s); }), Ended::Returned);
  // The variable is replaced inside the path and the backslash is kept: the path is stored in its
  // DOS form and translated when the file is opened.
  EXPECT_EQ(multi.s.cfg.drop_path, "NODE3\\DOOR.SYS");
  EXPECT_EQ(multi.s.d.node_id, "3");
}

TEST_F(Startup, FossilPresent) {
  config({{1, ""}});
  t.dir.write("DOOR.SYS", crlf_lines(door_sys()));
  t.link.type("\r");  // left in the line by the BBS's menu
  EXPECT_EQ(load("FOSSIL"), Ended::Returned);
  EXPECT_TRUE(t.link.input.empty()) << "the notice took the key: the title waits for the caller's own";
  EXPECT_EQ(s.d.use_fossil, Link::kFossilAnswer);
  EXPECT_TRUE(screen_shows(s.screen, "Using Dectected Fossil..."));
  // The fake clock adds up the time the door asks to wait, so the notice is shown to stay for at
  // least a second without the test taking that long.
  EXPECT_GE(t.clock.waited(), 1.0);
  draw_status_lines(s);
  // Column 1 is a blank, so the text starts at index 1. The F after the speed marks the FOSSIL
  // line.
  EXPECT_EQ(s.screen.row_text(24).substr(1, 14), "Baud: 38400 F ");
}

TEST_F(Startup, FossilMissing) {
  config();
  t.dir.write("DOOR.SYS", crlf_lines(door_sys()));
  // An answer of 0 stands for no driver. The word on the command line asks for one, so the run
  // ends with an error and does not fall back to the serial port.
  t.link.fossil_answer = 0;
  EXPECT_EQ(load("fossil"), Ended::Program);
  EXPECT_TRUE(screen_shows(s.screen, "Unexplainable Error"));
  EXPECT_FALSE(s.d.port_open);
  EXPECT_NE(err_log().find("ERROR 255 on"), std::string::npos);
}

// At 23:50, or 85800 seconds, 30 minutes less five seconds would end at 87595, past midnight at
// 86400. On a multi-node system the end is pulled back to 86395, which leaves 595 seconds and sets
// midnight_minutes to 10. On a single node the session runs through. The case of -30000 minutes
// gives -1800005, which needs 32-bit arithmetic.
TEST_F(Startup, TimeLimit) {
  struct Case {
    int16_t minutes;
    double at;
    bool multi;
    int16_t minutes_after;
    int32_t allowed, end, midnight;
  } cases[] = {
      {150, 12 * 3600.0, false, 99, 5935, 12 * 3600 + 5935, 0},
      {30, 23 * 3600 + 50 * 60.0, true, 30, 595, 86395, 10},
      {30, 23 * 3600 + 50 * 60.0, false, 30, 1795, 87595, 0},
      {60, 23 * 3600 + 40 * 60.0, true, 60, 1195, 86395, 20},
      {-30000, 3600.0, false, -30000, -1800005, 3600 - 1800005, 0},
  };
  for (const auto& c : cases) {
    t.clock.set(2026, 12, 22, c.at);
    s.cfg.multi_node = c.multi ? -1 : 0;
    // A copy, because set_time_limit writes the shortened value back through its argument: 150
    // comes back as 99.
    int16_t minutes = c.minutes;
    set_time_limit(s, minutes);
    EXPECT_EQ(minutes, c.minutes_after) << c.minutes;
    EXPECT_EQ(s.d.seconds_allowed, c.allowed) << c.minutes;
    EXPECT_EQ(s.d.session_end, c.end) << c.minutes;
    EXPECT_EQ(s.d.midnight_minutes, c.midnight) << c.minutes;
    EXPECT_EQ(s.d.session_start, static_cast<int32_t>(c.at));
    EXPECT_EQ(s.d.error_stage, 8);
  }
}

TEST_F(Startup, StatusLines) {
  // The space between the brackets is filled to 19 characters: a name of 10, a blank and 8
  // asterisks. A longer name is cut to 19 and followed by a blank, and an empty one leaves a blank
  // and 18 asterisks.
  struct Case {
    std::string name;
    std::string field;
  } cases[] = {
      {"ABCDEFGHIJ", "User: [ABCDEFGHIJ ********]"},
      {std::string(25, 'N'), "User: [" + std::string(19, 'N') + " ]"},
      {"", "User: [ " + std::string(18, '*') + "]"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_user_field(c.name), c.field);

  s.d.baud_text = "2400";
  s.d.user_name = "ABCDEFGHIJ";
  s.d.seconds_allowed = 1195;
  draw_status_lines(s);
  const std::string row24 = s.screen.row_text(24), row25 = s.screen.row_text(25);
  EXPECT_EQ(row24.substr(1, 10), "Baud: 2400");
  EXPECT_EQ(row24.substr(11, 19), std::string(19, ' '));
  EXPECT_EQ(row24.substr(30, 16), "Rattle-Bones 1.3");  // (79 - 16) / 2 = 31
  EXPECT_EQ(row24.substr(71, 5), "Time:");
  EXPECT_EQ(row25.substr(1, 27), "User: [ABCDEFGHIJ ********]");
  EXPECT_EQ(row25.substr(30, 11), "[F1]=TimeUp");
  EXPECT_EQ(row25.substr(44, 11), "[F2]=TimeDn");
  EXPECT_EQ(row25.substr(58, 9), "[F7]=Chat");
  EXPECT_EQ(row25.substr(70, 9), "[F10]=BBS");
  EXPECT_EQ(s.screen.cell(24, 1).attr, 0x70);
  EXPECT_EQ(s.screen.cell(25, 80).attr, 0x70);
  // Whole minutes, rounded down: 1195 / 60 is 19.
  EXPECT_EQ(s.d.minutes_remaining, 19);
  // Rows 24 and 25 lie outside the window, so text scrolling in the session leaves the status
  // lines alone.
  EXPECT_EQ(s.screen.window_bottom(), 23);
  EXPECT_EQ(s.screen.row(), 1);
  EXPECT_TRUE(s.screen.cursor_visible());

  s.d.node_id = "3";
  s.d.use_fossil = Link::kFossilAnswer;
  s.d.baud_text = std::string(30, '9');  // runs past the title's column
  // The long speed text fills the row exactly: 7 characters for " Baud: ", 30 digits, 11 for " F /
  // Node 3" and 32 blanks make 80.
  draw_status_lines(s);
  // The title and "Time:" move down a line, where the key labels cover them.
  EXPECT_EQ(s.screen.row_text(24), " Baud: " + std::string(30, '9') + " F / Node 3" + std::string(32, ' '));
  EXPECT_EQ(s.screen.row_text(25).substr(30, 11), "[F1]=TimeUp");
}

TEST_F(Startup, LocalDoorStart) {
  config();
  // The key answers the prompt on row 23. It has to be typed later because keys waiting on the
  // console before an input are discarded.
  t.console.type_later("x");
  EXPECT_EQ(start("LOCAL"), Ended::Returned);
  EXPECT_EQ(s.d.ansi_mode, 1);
  EXPECT_EQ(s.screen.row_text(24).substr(1, 11), "Baud: Local");
  EXPECT_EQ(s.screen.row_text(24).substr(63, 6), "KeyBrd");
  EXPECT_TRUE(shows(1));
  EXPECT_FALSE(shows(9));
  EXPECT_NE(s.screen.row_text(23).find("* Press Any Key to continue *"), std::string::npos);
  // The prompt is centred: it is 29 characters long, and (80 - 29) / 2 gives 25 whole columns
  // before it.
  EXPECT_EQ(s.screen.row_text(23).find("* Press"), 25u);
  EXPECT_EQ(s.d.log_in_line, "IN: JANE SYSOP 12:00 12-22-2026 Local Color");
  // The stage goes back to 0 once the start is complete; load_start_up alone leaves it at 8.
  EXPECT_EQ(s.d.error_stage, 0);
  EXPECT_EQ(s.d.door_phase, 1);
}

TEST_F(Startup, MonochromeLocalScreenAsksForTheDisplay) {
  config();
  ::setenv("RATLBONE_MONO", "1", 1);
  t.console.type_later("qC");
  const Ended ended = start("LOCAL");
  ::unsetenv("RATLBONE_MONO");
  // Checked after the variable is removed again, so a failure here cannot leave it set for tests
  // that run later in the same process.
  EXPECT_EQ(ended, Ended::Returned);
  EXPECT_EQ(s.d.local_adapter, 2);
  EXPECT_TRUE(shows(9));
  EXPECT_EQ(s.d.ansi_mode, 1);
  // For a local session the log names the adapter and not the answer: ansi_mode is 1 for colour,
  // yet the line ends in Mono.
  EXPECT_EQ(s.d.log_in_line.substr(s.d.log_in_line.size() - 4), "Mono");
}

TEST_F(Startup, DisplayQuestionForACallerWithoutAnsi) {
  config();
  t.dir.write("DOOR.SYS", crlf_lines(door_sys({{20, "NG"}})));
  t.link.type("m");
  EXPECT_EQ(start(""), Ended::Returned);
  EXPECT_TRUE(shows(9));
  EXPECT_EQ(s.d.ansi_mode, 2);
  EXPECT_EQ(s.d.log_in_line, "IN: JOHN SMITH 12:00 12-22-2026 38400 Mono");
  // The question has already waited for a key, so the title is not followed by the usual prompt.
  EXPECT_EQ(s.screen.row_text(23).find("Press"), std::string::npos);

  test::StartSession again;
  test::write_marked_library(again.dir, {1, 9});
  again.dir.write("RATLBONE.CFG", crlf_lines(config_lines()));
  again.dir.write("DOOR.SYS", crlf_lines(door_sys({{20, "NG"}})));
  again.link.type("xa");
  again.s.command_tail = "";
  // These keys make door_start leave through SessionEnd and not return, and exit_reason tells this
  // ending from the refusal near midnight, which is 6.
  EXPECT_EQ(test::run_top(again.s, [&] { door_start(again.s); }), Ended::Session);
  EXPECT_EQ(again.s.d.exit_reason, 5);
}

TEST_F(Startup, ShortenedSessionNearMidnight) {
  config({{2, "Y"}});
  t.dir.write("DOOR.SYS", crlf_lines(door_sys({{19, "60"}})));
  t.clock.set(2026, 12, 22, 23 * 3600 + 40 * 60.0);
  t.link.type("y");
  EXPECT_EQ(start(""), Ended::Returned);
  EXPECT_TRUE(shows(3));
  EXPECT_EQ(s.d.midnight_minutes, 20);
  // 60 minutes at 23:40 are cut to 20 * 60 - 5 = 1195 seconds, displayed as 19 whole minutes,
  // while the question counts the full 20 to midnight.
  EXPECT_EQ(s.screen.row_text(24).substr(76, 3), " 19");
  EXPECT_EQ(s.screen.row_text(23).find("Press"), std::string::npos);

  test::StartSession no;
  test::write_marked_library(no.dir, {1, 3});
  no.dir.write("RATLBONE.CFG", crlf_lines(config_lines({{2, "Y"}})));
  no.dir.write("DOOR.SYS", crlf_lines(door_sys({{19, "60"}})));
  no.clock.set(2026, 12, 22, 23 * 3600 + 40 * 60.0);
  no.link.type("n");
  no.s.command_tail = "";
  EXPECT_EQ(test::run_top(no.s, [&] { door_start(no.s); }), Ended::Session);
  EXPECT_EQ(no.s.d.exit_reason, 6);
}

TEST_F(Startup, RipCallerGetsTheResetFirst) {
  config();
  t.dir.write("DOOR.SYS", crlf_lines(door_sys({{20, "RIP"}})));
  t.link.type(" ");
  EXPECT_EQ(start(""), Ended::Returned);
  // Position 0 matters: the reset has to reach the caller's terminal ahead of any other output, so
  // finding it further along is a failure.
  EXPECT_EQ(t.link.sent.find("!|w0000270N02|1K|#|#|#\r"), 0u);
}

TEST_F(Startup, SplitWipeBlanksTheMiddleRows) {
  // Each row is filled with a letter of its own, row 2 with C and row 17 with R, so a row that was
  // moved and not left in place would be noticed.
  for (int r = 1; r <= 23; ++r) {
    s.screen.move_to(r, 1);
    s.screen.print(std::string(80, static_cast<char>('A' + r)));
  }
  split_wipe_screen(s);
  for (int r = 3; r <= 16; ++r) EXPECT_EQ(s.screen.row_text(r), std::string(80, ' ')) << r;
  EXPECT_EQ(s.screen.cell(3, 40).attr, 0x07);
  // Rows 2 and 17 border the blanked area of rows 3 to 16, so a wipe that reaches one row too far
  // on either side fails here.
  EXPECT_EQ(s.screen.row_text(2), std::string(80, 'C'));
  EXPECT_EQ(s.screen.row_text(17), std::string(80, 'R'));
}

}  // namespace
}  // namespace rb
