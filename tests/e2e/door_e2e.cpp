// The door run by a BBS for a remote caller: each drop-file format, the
// caller on a socket (or a socket handed over by DOOR32.SYS), the sysop's
// console on a pty; the exact bytes a caller receives; hang-ups, floods of
// junk and telnet negotiations, and the time-outs that must survive them.
#include <random>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/game_view.h"
#include "e2e/support/keys.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"

namespace e2e {
namespace {

class DoorSession : public ::testing::Test {
 protected:
  void configure(const std::string& drop_name, void (*edit)(ConfigLines&) = nullptr) {
    cfg = node.config(drop_name);
    if (edit) edit(cfg);
    node.write_config(cfg);
    steps = std::make_unique<Steps>(node, cfg);
  }

  DoorOptions fossil(std::vector<std::string> args = {"FOSSIL"}) const {
    DoorOptions o;
    o.args = std::move(args);
    o.dir = node.path();
    o.link = CallerLink::SocketStdio;
    o.console = true;
    return o;
  }

  NodeDir node;
  ConfigLines cfg;
  std::unique_ptr<Steps> steps;
};

std::string user_field(const std::string& name) {
  int p = std::max(1, 19 - static_cast<int>(name.size()));
  return "User: [" + name.substr(0, 19) + " " + std::string(static_cast<size_t>(p - 1), '*') + "]";
}

// ---------------------------------------------------------------------------
// Every drop-file format brings its caller to the board, and the sysop's
// status line shows who, how fast and how long, as the file said.

using Format = DropFormat;

struct DropCase {
  const char* label;
  Format format;
  CallerInfo caller;
  std::vector<std::string> args;
  std::string name;     // as the door shows it
  std::string baud;     // as the door shows it
  int minutes_shown;    // on the status line at the start
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.label; }

CallerInfo caller(int minutes, const std::string& baud) {
  CallerInfo c;
  c.minutes = minutes;
  c.baud = baud;
  return c;
}

class DropFiles : public DoorSession, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropFiles, CallerReachesTheBoardAsTheFileDescribes) {
  const DropCase& k = GetParam();
  const bool door32 = k.format == Format::Door32;
  configure(node.write_drop(k.format, k.caller));
  DoorOptions o = fossil(k.args);
  // DOOR32.SYS hands over the caller's socket; the door's stdio is the sysop's.
  if (door32) o.link = CallerLink::InheritedSocket;
  Door d(std::move(o));

  ASSERT_TRUE(d.wait_for_text("Press Any Key"));
  std::string baud = "Baud: " + k.baud + (door32 ? "" : " F");
  ASSERT_TRUE(d.wait_for([&] { return d.console().text_at(24, 2, static_cast<int>(baud.size())) == baud; }, 5,
                         "\"" + baud + "\" on the status line"));
  EXPECT_EQ(d.console().text_at(25, 2, static_cast<int>(user_field(k.name).size())), user_field(k.name))
      << d.dump();
  EXPECT_EQ(number_at(d.console(), 24, 77), k.minutes_shown) << d.dump();
  EXPECT_EQ(d.console().row_text(24).find("KeyBrd"), std::string::npos) << "remote sessions start without it";

  ASSERT_TRUE(steps->to_board(d));
  EXPECT_EQ(number_at(d.screen(), 8, 62), 500);
  EXPECT_TRUE(steps->shown(d, 27)) << "the console mirrors the caller";
  ASSERT_TRUE(steps->quit(d));
  EXPECT_EQ(d.wait_exit(), 0);

  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
  EXPECT_EQ(log[1].substr(0, 5 + k.name.size()), "IN: " + k.name + " ");
  std::string tail = " " + k.baud + " Color";
  EXPECT_EQ(log[1].substr(log[1].size() - tail.size()), tail) << log[1];
  EXPECT_EQ(log[2].substr(10), " Normal Exit");
  ASSERT_EQ(node.players().size(), 1u);
  EXPECT_EQ(node.players()[0].player_name, rb::fixed_text(k.name, 30));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DropFiles,
    ::testing::Values(
        DropCase{"DoorSys", Format::DoorSys, caller(45, "38400"), {"FOSSIL"}, "JOHN SMITH", "38400", 44},
        DropCase{"DoorSysAlias", Format::DoorSys, caller(12, "2400"), {"fossil", "alias"}, "JSMITH", "2400", 11},
        DropCase{"CallInfo", Format::CallInfo, caller(30, "57400"), {"FOSSIL"}, "JOHN SMITH", "57400", 29},
        DropCase{"SfDoors", Format::SfDoors, caller(20, "19200"), {"FOSSIL"}, "JOHN SMITH", "19200", 19},
        DropCase{"DorInfo", Format::DorInfo, caller(50, "9600"), {"FOSSIL"}, "JOHN SMITH", "9600", 49},
        DropCase{"ChainTxt", Format::ChainTxt, caller(61, "14400"), {"FOSSIL"}, "JOHN SMITH", "14400", 60}),
    [](const ::testing::TestParamInfo<DropCase>& i) { return std::string(i.param.label); });

// DOOR32.SYS as BBSes write it: the security level on line 8, the minutes on
// line 9, the emulation on 10 and the node on 11.
INSTANTIATE_TEST_SUITE_P(
    Door32, DropFiles,
    ::testing::Values(DropCase{"Door32", Format::Door32, caller(40, "115200"), {}, "JOHN SMITH", "115200", 39}),
    [](const ::testing::TestParamInfo<DropCase>& i) { return std::string(i.param.label); });

// ---------------------------------------------------------------------------

TEST_F(DoorSession, LocalDoorSysOpensNoPort) {
  CallerInfo c = caller(30, "38400");
  c.local = true;
  node.write_door_sys(c);
  // A port that cannot be opened: the session would end in an error screen.
  configure("DOOR.SYS", [](ConfigLines& l) { l[0] = "/nonexistent/ttyRB"; });
  DoorOptions o;
  o.dir = node.path();
  o.link = CallerLink::Pty;  // the sysop's terminal is the door's stdio
  o.screen_input = Terminal::Input::Utf8;
  o.caller_rows = 25;
  Door d(std::move(o));
  ASSERT_TRUE(d.wait_for_text("Press Any Key"));
  EXPECT_EQ(d.screen().text_at(24, 2, 11), "Baud: Local") << d.dump();
  EXPECT_EQ(d.screen().text_at(24, 64, 6), "KeyBrd");
  EXPECT_EQ(number_at(d.screen(), 24, 77), 29) << "the time comes from line 19";
  ASSERT_TRUE(steps->to_board(d));
  ASSERT_TRUE(steps->quit(d));
  EXPECT_EQ(d.wait_exit(), 0);
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].substr(log[1].size() - 12), " Local Color");
}

TEST_F(DoorSession, HangUpMidHandSavesThePlayerAndLogsCarrierDropped) {
  node.write_door_sys(caller(45, "38400"));
  configure("DOOR.SYS");
  Door d(fossil());
  ASSERT_TRUE(steps->to_board(d));
  ASSERT_TRUE(steps->bet(d, "10", 3, 1));
  ASSERT_TRUE(d.send(" "));
  d.hang_up();
  EXPECT_EQ(d.wait_exit(), 0);
  // What the sysop's console showed last, before the door gave it back.
  const std::string& seen = d.console().last_screen();
  EXPECT_NE(seen.find("Updating Records & Bulletins"), std::string::npos) << seen;
  EXPECT_NE(seen.find(steps->lib.signature(21, steps->macros)), std::string::npos)
      << "the carrier-lost notice\n" << seen;

  ASSERT_EQ(node.players().size(), 1u);
  const rb::PlayerRecord p = node.players()[0];
  EXPECT_EQ(p.player_name, rb::fixed_text("JOHN SMITH", 30));
  EXPECT_EQ(p.loans, 500);
  EXPECT_EQ(p.days_played, 1);
  // The hand may or may not have been settled when the loss was noticed, but
  // the money saved is the table's: $500, or $500 settled by the one stake.
  long money = rb::fixed_to_dollars(p.month_score);
  EXPECT_TRUE(money == 500 || money == 490 || money == 1000) << money;
  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
  EXPECT_EQ(log[2].substr(10), " Carrier Dropped");
  EXPECT_TRUE(node.exists("SCORES.ANS"));
}

TEST_F(DoorSession, SysopKeysAtTheConsoleAddTimeAndThrowTheCallerOutUnsaved) {
  node.write_door_sys(caller(45, "38400"));
  configure("DOOR.SYS");
  Door d(fossil());
  ASSERT_TRUE(steps->to_board(d));
  ASSERT_TRUE(steps->bet(d, "10", 3, 1));
  ASSERT_TRUE(d.send(" "));
  ASSERT_TRUE(d.wait_for([&] { return d.screen().text_at(16, 60, 2) == " 4"; }, 5, "the hand played"));
  ASSERT_EQ(number_at(d.console(), 24, 77), 44);
  ASSERT_TRUE(d.console_send(keys::kF1));
  ASSERT_TRUE(d.wait_for([&] { return number_at(d.console(), 24, 77) == 45; }, 5, "a minute more"));
  ASSERT_TRUE(d.console_send(keys::kF10));
  ASSERT_TRUE(d.wait_for_text("* Sysop Forcing You Back To BBS *"));
  EXPECT_EQ(d.screen().text_at(12, 24, 33), "* Sysop Forcing You Back To BBS *");
  EXPECT_EQ(d.wait_exit(), 0);
  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
  EXPECT_EQ(log[2].substr(10), " Forced Off By Sysop");
  // The record is as the session start wrote it: the loan and the hand were
  // never saved.
  ASSERT_EQ(node.players().size(), 1u);
  const rb::PlayerRecord p = node.players()[0];
  EXPECT_EQ(p.month_score, 0);
  EXPECT_EQ(p.loans, 0);
  EXPECT_EQ(p.days_played, 1);
  EXPECT_FALSE(node.exists("SCORES.ANS"));
}

// A caller without colour ANSI is asked; "m" gives monochrome sequences from
// then on, while the log keeps the mode known when the session began.
TEST_F(DoorSession, CallerWithoutAnsiPicksMonochrome) {
  CallerInfo c = caller(45, "38400");
  c.ansi = false;
  node.write_door_sys(c);
  configure("DOOR.SYS");
  Door d(fossil());
  ASSERT_TRUE(steps->shown(d, 9, 5));
  EXPECT_FALSE(d.screen().contains("Press Any Key"));
  ASSERT_TRUE(d.send("z5m"));  // only C, M or A answer
  ASSERT_TRUE(steps->shown(d, 25));
  ASSERT_TRUE(d.send("1"));
  ASSERT_TRUE(d.wait_for_text("Ah! New Blood"));
  ASSERT_TRUE(d.send("x"));
  ASSERT_TRUE(d.wait_for([&] { return number_at(d.screen(), 8, 62) == 500; }, 5, "the board"));
  // Yellow money is sent as white.
  EXPECT_NE(d.raw().find("\x1b[1;37m\x1b[40m\x1b[8;62H500"), std::string::npos);
  EXPECT_EQ(d.screen().cell(8, 62).fg, 15);
  ASSERT_TRUE(d.send(" "));
  ASSERT_TRUE(d.wait_for([&] { return d.screen().text_at(16, 60, 2) == " 4"; }, 5, "the hand played"));
  ASSERT_TRUE(read_dice(d.screen())) << d.dump();
  EXPECT_EQ(d.screen().cell(19, 60).fg, 0) << "dice are black on light grey";
  EXPECT_EQ(d.screen().cell(19, 60).bg, 7);
  ASSERT_TRUE(steps->quit(d));
  EXPECT_EQ(d.wait_exit(), 0);
  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].substr(log[1].size() - 11), " 38400 Mono");
}

// On a multi-node system a session is cut five seconds before midnight; the
// caller is told the minutes (the ADJ macro) and asked, without the
// press-any-key prompt.
TEST_F(DoorSession, SessionNearMidnightIsShortenedAndAsked) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  node.write_door_sys(caller(60, "38400"));
  configure("DOOR.SYS", [](ConfigLines& l) { l[1] = "Y"; });
  DoorOptions o = fossil();
  o.env = faketime_env("@2025-03-14 23:40:00");
  Door d(std::move(o));
  MacroValues m = steps->macros;
  m.midnight_minutes = 20;
  CallerPen pen;
  std::string want = steps->lib.show(pen, 1, true, m);
  want += steps->lib.show(pen, 3, false, m);
  ASSERT_TRUE(d.wait_for([&] { return d.raw().size() >= want.size(); }, 5, "the title and the question"));
  EXPECT_TRUE(same_bytes(want, std::string_view(d.raw()).substr(0, want.size())));
  ASSERT_TRUE(d.wait_for([&] { return number_at(d.console(), 24, 77) == 19; }, 5, "19 minutes left"));
  ASSERT_TRUE(d.send("xY"));
  ASSERT_TRUE(steps->shown(d, 25));
  EXPECT_EQ(d.raw().find("Any Key"), std::string::npos) << "no press-any-key prompt after the question";
  ASSERT_TRUE(d.send("4"));
  ASSERT_TRUE(steps->shown(d, 35));
  ASSERT_TRUE(d.send("Y"));
  EXPECT_EQ(d.wait_exit(), 0);
  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].substr(10), " Quit Before Playing");
}

// ---------------------------------------------------------------------------
// The bytes themselves: what the caller's terminal receives for the title
// (with its macros), the opening menu, the board with the money, and a prompt
// with its input field, built from the installation's library file.

TEST_F(DoorSession, CallerReceivesExactlyTheScreensBytes) {
  node.write_door_sys(caller(45, "38400"));
  configure("DOOR.SYS");
  const ScreenLibrary& lib = steps->lib;
  const MacroValues& m = steps->macros;
  Door d(fossil());

  CallerPen pen;
  std::string want = lib.show(pen, 1, true, m);
  want += ref_print(pen, 23, 26, 14, -1, 0, "* ");
  want += ref_print_here(pen, 15, -1, "Press ");
  want += ref_print_here(pen, 14, -1, "Any Key ");
  want += ref_print_here(pen, 15, -1, "to continue");
  want += ref_print_here(pen, 14, -1, " *");
  // The first clock update puts the caller's colours and cursor back.
  want += ref_print(pen, 23, 55, pen.cur_fg, pen.cur_bg, 0, "");
  ASSERT_TRUE(d.wait_for([&] { return d.raw().size() >= want.size(); }, 5, "the title"));
  ASSERT_TRUE(same_bytes(want, d.raw()));

  size_t mark = d.raw().size();
  ASSERT_TRUE(d.send(" "));
  want = lib.show(pen, 25, true, m);
  ASSERT_TRUE(d.wait_for([&] { return d.raw().size() >= mark + want.size(); }, 5, "the menu"));
  ASSERT_TRUE(same_bytes(want, std::string_view(d.raw()).substr(mark)));

  mark = d.raw().size();
  ASSERT_TRUE(d.send("1"));
  // A key cuts the new player's two-second loan notice short.
  ASSERT_TRUE(d.wait_for_text("Ah! New Blood"));
  ASSERT_TRUE(d.send("x"));
  CallerPen board_pen;
  want = lib.show(board_pen, 27, true, m) + ref_print(board_pen, 8, 62, 14, 0, 0, "500");
  ASSERT_TRUE(d.wait_for([&] { return d.raw().find(want, mark) != std::string::npos; }, 5, "the board"))
      << "the board's bytes:\n" << visible(want) << "\nreceived:\n" << visible(std::string_view(d.raw()).substr(mark));
  ASSERT_TRUE(steps->shown(d, 27));
  ASSERT_TRUE(d.wait_for([&] { return number_at(d.screen(), 8, 62) == 500; }));

  // The bet prompt: the message panel is blanked, screen 54 drawn over it and
  // a three-character field (for $500) opened at row 14, column 69.
  mark = d.raw().size();
  pen = CallerPen{14, 0, 1};
  ASSERT_TRUE(d.send("B"));
  want.clear();
  for (int r = 10; r <= 16; ++r) want += ref_print(pen, r, 60, -1, 0, 0, std::string(20, ' '));
  want += ref_print(pen, 16, 57, -1, 0, 0, std::string(22, ' '));
  want += lib.show(pen, 54, false, m);
  want += ref_set_colour(pen, 0, 7);
  want += ref_print(pen, 14, 69, 0, 7, 0, "   ");
  want += ref_print(pen, 14, 69, 0, 7, 0, "");
  ASSERT_TRUE(d.wait_for([&] { return d.raw().size() >= mark + want.size(); }, 5, "the bet prompt"));
  ASSERT_TRUE(same_bytes(want, std::string_view(d.raw()).substr(mark)));
  mark = d.raw().size();
  ASSERT_TRUE(d.send("7"));
  ASSERT_TRUE(d.wait_for_raw("\x1b[14;69H7", mark));
  EXPECT_TRUE(same_bytes("\x1b[14;69H7", std::string_view(d.raw()).substr(mark)));
}

// ---------------------------------------------------------------------------
// Junk from the caller. The clock runs two hundred times fast, so the five
// minutes without a key pass in a second and a half.

std::vector<std::string> fast_clock() { return faketime_env("@2025-03-14 12:00:00 x200"); }

// The no-input message, drawn on a cleared screen just before the session's
// own closing screen replaces it.
std::string no_input_bytes() {
  CallerPen pen;
  return ref_print(pen, 1, 1, 16, 0, -1, "") + ref_print(pen, 1, 1, 15, -1, 0, "No input in ") +
         ref_print_here(pen, 4, -1, "5") + ref_print_here(pen, 15, -1, " minutes! ");
}

TEST_F(DoorSession, MegabyteOfRandomBytesAtTheBoardThenTheNoInputTimeOut) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  node.write_door_sys(caller(99, "38400"));
  configure("DOOR.SYS", [](ConfigLines& l) { l[11] = "99"; });
  DoorOptions o = fossil();
  o.env = fast_clock();
  Door d(std::move(o));
  ASSERT_TRUE(node.exists("RATLBONE.HPS")) << "the build ships no help text";
  ASSERT_TRUE(steps->to_board(d));

  // Everything but the keys that leave the table (D, Q) or play a hand.
  std::mt19937 gen(1995);
  std::string junk;
  junk.reserve(1 << 20);
  while (junk.size() < (1u << 20)) {
    char c = static_cast<char>(gen() & 0xFF);
    if (c == ' ' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') continue;
    junk += c;
  }
  ASSERT_TRUE(d.send(junk, 30));
  EXPECT_EQ(d.wait_exit(20), 0);
  EXPECT_NE(d.raw().find(no_input_bytes()), std::string::npos) << d.dump();
  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
  EXPECT_EQ(log[2].substr(10), " No-Input Time-Out");
  EXPECT_EQ(node.players().size(), 1u);
}

TEST_F(DoorSession, TelnetNegotiationStormNeitherStopsKeysNorTheTimeOut) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  node.write_door32_sys(caller(99, "38400"));
  configure("DOOR32.SYS");
  DoorOptions o = fossil({});
  o.link = CallerLink::InheritedSocket;
  o.env = fast_clock();
  Door d(std::move(o));
  ASSERT_TRUE(steps->to_board(d));

  using namespace std::string_literals;
  std::string storm;
  for (int i = 0; i < 4000; ++i) {
    char opt = static_cast<char>(i % 40);
    storm += "\xff\xfd"s + opt;                         // DO
    storm += "\xff\xfb"s + opt;                         // WILL
    storm += "\xff\xfa\x18\x00VT100\xff\xf0"s;          // terminal type
    storm += "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s;   // window size
    storm += "\xff\xf1\xff\xf6"s;                       // NOP, AYT
  }
  // Keys still get through the negotiations: the end-of-hands menu opens.
  ASSERT_TRUE(d.send(storm + "D"));
  ASSERT_TRUE(steps->shown(d, 39));
  ASSERT_TRUE(d.wait_for([&] { return number_at(d.screen(), 13, 23) == 5; }, 5, "five hands left"));
  ASSERT_TRUE(d.send("C"));
  ASSERT_TRUE(d.wait_for([&] { return number_at(d.screen(), 8, 62) == 500; }));
  // A negotiation that never ends swallows the rest, but not the clock.
  ASSERT_TRUE(d.send(storm + "\xff\xfa\x18"s + std::string(5000, 'x')));
  EXPECT_EQ(d.wait_exit(20), 0);
  EXPECT_NE(d.raw().find(no_input_bytes()), std::string::npos) << d.dump();
  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
  EXPECT_EQ(log[2].substr(10), " No-Input Time-Out");
}

}  // namespace
}  // namespace e2e
