// How a BBS starts the door, as whole processes: FOSSIL sessions whose drop
// file says the caller is local (BBSes write that for doors they run on
// standard input/output), a key the BBS left in the line, hang-ups during
// the door's pauses, and a node folder without its configuration.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/game_view.h"
#include "e2e/support/keys.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kCaller = "JOHN SMITH";

DoorOptions fossil_on_stdio(const NodeDir& node, std::vector<std::string> env = {}) {
  DoorOptions o;
  o.args = {"FOSSIL"};
  o.dir = node.path();
  o.link = CallerLink::SocketStdio;
  o.console = true;
  o.env = std::move(env);
  return o;
}

// The OUT line's reason text ("" for a reason without one).
std::string out_reason(const NodeDir& node) {
  const std::vector<std::string> log = node.log_lines();
  if (log.size() != 3 || log[2].size() < 11) return "<" + node.read_file("RATLBONE.LOG") + ">";
  return log[2].substr(11);
}

// A month under way on `day`: the champions file with the maintenance done
// on `maint_day`, and the caller's record with today's hands all played.
void seed_played_out(const NodeDir& node, const Day& day, int maint_day) {
  node.write_file("RATLBONE.CHP", unscored_champions(day, static_cast<int16_t>(maint_day)).encode());

  rb::PlayerRecord p;
  p.player_name = rb::fixed_text(kCaller, 30);
  p.month_score = rb::to_fixed(1234);
  p.days_played = 1;
  p.loans = 500;
  for (size_t d = 1; d <= 31; ++d) p.hands_allowed[d] = 5;
  const size_t today = static_cast<size_t>(day.day);
  p.played_flags[today] = -1;
  p.hands_played[today] = 5;
  p.last_played = day.date;
  node.write_file("RATLBONE.DAT", p.encode());
}

// ---------------------------------------------------------------------------
// A caller hanging up during one of the door's pauses leaves with the reason
// the session was about to end with.

class PauseHangUp : public ::testing::Test {
 protected:
  NodeDir node;
  Day day = session_day("@2025-03-14 20:00:00");
  // The door's clock runs three times fast where libfaketime is there: the
  // 15 seconds' wait for the lock takes five.
  std::vector<std::string> slow_lock =
      faketime_library().empty() ? std::vector<std::string>{} : faketime_env("@2025-03-14 20:00:00 x3");
};

TEST_F(PauseHangUp, AlreadyPlayedTodayKeepsItsReason) {
  ConfigLines cfg = node.config("DOOR.SYS");
  node.write_config(cfg);
  node.write_door_sys(CallerInfo{});
  seed_played_out(node, day, day.day);
  Steps steps(node, cfg);
  Door d(fossil_on_stdio(node, day.env));
  ASSERT_TRUE(d.wait_for_text("Press Any Key"));
  ASSERT_TRUE(d.send(" "));
  ASSERT_TRUE(steps.shown(d, 25));
  ASSERT_TRUE(d.send("1"));
  ASSERT_TRUE(steps.shown(d, 44));
  d.hang_up();
  ASSERT_EQ(d.wait_exit(10), 0) << d.dump();
  EXPECT_EQ(out_reason(node), "Already Played Today");
}

TEST_F(PauseHangUp, MaintenanceWaitKeepsItsReason) {
  ConfigLines cfg = node.config("DOOR.SYS");
  cfg[1] = "Y";  // multi-node: the maintenance lock is consulted
  node.write_config(cfg);
  node.write_door_sys(CallerInfo{});
  // Another node holds the maintenance lock and never lets go.
  seed_played_out(node, day, day.day == 1 ? 2 : day.day - 1);
  node.write_lines("RATLBONE.TMP", {"Temp File For Multi-Node Maintenance."});
  struct HeldLock {
    int fd;
    ~HeldLock() { if (fd >= 0) ::close(fd); }
  } held{::open(node.file("RATLBONE.TMP").c_str(), O_RDWR | O_CLOEXEC)};
  ASSERT_GE(held.fd, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held.fd, F_OFD_SETLK, &fl), 0);
  Door d(fossil_on_stdio(node, slow_lock));
  ASSERT_TRUE(d.wait_for_text("Press Any Key"));
  ASSERT_TRUE(d.send(" "));
  // The door takes the key and waits on the lock; the caller hangs up
  // meanwhile. (Should the wait be over first, the reason is the same.)
  (void)d.wait_for([] { return false; }, 1, "a moment");
  d.hang_up();
  ASSERT_EQ(d.wait_exit(30), 0) << d.dump();
  EXPECT_EQ(out_reason(node), "Maintenance Lock Time-Out");
}

// ---------------------------------------------------------------------------
// With the FOSSIL word, a drop file that says the caller is local still has
// the caller on standard input/output: keys, carrier and the drop file's
// minutes work as in any remote session.

using Format = DropFormat;

struct LocalForm {
  const char* label;
  Format format;
};

void PrintTo(const LocalForm& c, std::ostream* os) { *os << c.label; }

std::string write_local_drop(const NodeDir& n, Format f) {
  CallerInfo c;
  c.local = true;
  c.comm_type = 0;  // DOOR32.SYS: local
  c.minutes = 30;
  return n.write_drop(f, c);
}

class LocalFormOnStdio : public ::testing::TestWithParam<LocalForm> {
 protected:
  NodeDir node;
};

TEST_P(LocalFormOnStdio, CallerPlaysOnStdioAndAHangUpEndsTheSession) {
  const ConfigLines cfg = node.config(write_local_drop(node, GetParam().format));
  node.write_config(cfg);
  Steps steps(node, cfg);
  Door d(fossil_on_stdio(node));
  ASSERT_TRUE(d.wait_for_text("Press Any Key")) << d.dump();
  ASSERT_TRUE(d.wait_for_console_text("Baud: Local F")) << d.dump();
  EXPECT_EQ(d.console().row_text(24).find("KeyBrd"), std::string::npos) << "a remote session";
  EXPECT_EQ(number_at(d.console(), 24, 77), 29) << "the drop file's minutes";
  ASSERT_TRUE(d.send(" "));
  ASSERT_TRUE(steps.shown(d, 25)) << "the caller's key reached the door";
  d.hang_up();
  ASSERT_EQ(d.wait_exit(10), 0) << d.dump();
  EXPECT_EQ(out_reason(node), "Carrier Dropped");
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, LocalFormOnStdio,
                         ::testing::Values(LocalForm{"DoorSysCom0", Format::DoorSys},
                                           LocalForm{"CallInfoLocal", Format::CallInfo},
                                           LocalForm{"SfDoorsSpeed0", Format::SfDoors},
                                           LocalForm{"DorInfoCom0", Format::DorInfo},
                                           LocalForm{"ChainTxtKb", Format::ChainTxt},
                                           LocalForm{"Door32CommType0", Format::Door32}),
                         [](const ::testing::TestParamInfo<LocalForm>& i) { return std::string(i.param.label); });

// The BBS leaves the Enter that chose the door in the line: the FOSSIL
// notice takes it, and the title waits for the caller's own key.
TEST(FossilNotice, KeyLeftInTheLineDoesNotAnswerTheTitle) {
  NodeDir node;
  const ConfigLines cfg = node.config(node.write_door_sys(CallerInfo{}));
  node.write_config(cfg);
  Steps steps(node, cfg);
  Door d(fossil_on_stdio(node));
  ASSERT_TRUE(d.send("\r"));
  ASSERT_TRUE(d.wait_for_text("Press Any Key")) << d.dump();
  const std::string menu = steps.lib.signature(25, steps.macros);
  EXPECT_FALSE(d.wait_for([&] { return d.screen().contains(menu); }, 1, "the opening menu"))
      << "the key left in the line answered the title";
  ASSERT_TRUE(d.send(" "));
  ASSERT_TRUE(steps.shown(d, 25));
  d.hang_up();
  EXPECT_EQ(d.wait_exit(10), 0);
}

// ---------------------------------------------------------------------------
// A node folder without RATLBONE.CFG.

TEST(MissingConfiguration, LocalRunsSetupOnTheDoorsOwnFile) {
  NodeDir node;
  DoorOptions o;
  o.args = {"LOCAL"};
  o.dir = node.path();
  Door d(std::move(o));
  ASSERT_TRUE(d.wait_for_text("Configuration File Not Found, Editing New File")) << d.dump();
  ASSERT_TRUE(d.send("x"));  // ends the pause
  ASSERT_TRUE(d.wait_for_text("Enter the name of your Bulletin Board System.")) << d.dump();
  ASSERT_TRUE(d.send("Harbour Lights BBS\r"));
  ASSERT_TRUE(d.send(keys::kEsc));
  ASSERT_TRUE(d.wait_for_text("Save configuration file [Y]es / [N]o ?")) << d.dump();
  ASSERT_TRUE(d.send("Y"));
  ASSERT_TRUE(d.wait_for_text("Configuration file written.")) << d.dump();
  EXPECT_TRUE(d.screen().contains("Writing RATLBONE.CFG configuration file for Rattle-Bones..."));
  ASSERT_TRUE(d.send("x"));
  EXPECT_EQ(d.wait_exit(), 0);

  const std::vector<std::string> lines = split_crlf(node.read_file("RATLBONE.CFG"));
  ASSERT_EQ(lines.size(), 14u) << node.read_file("RATLBONE.CFG");
  EXPECT_EQ(lines[2], "Harbour Lights BBS");
  EXPECT_FALSE(node.exists("LOCAL"));
}

// FOSSIL and TELNET both put the caller on standard input/output.
class MissingConfigurationOnStdio : public ::testing::TestWithParam<const char*> {};

TEST_P(MissingConfigurationOnStdio, SaysWhatIsMissingAndEnds) {
  NodeDir node;
  node.write_door_sys(CallerInfo{});
  DoorOptions o = fossil_on_stdio(node);
  o.args = {GetParam()};
  Door d(o);
  ASSERT_EQ(d.wait_exit(), 0) << d.dump();
  const std::string err = d.stderr_text();
  EXPECT_NE(err.find("RATLBONE.CFG"), std::string::npos) << err;
  EXPECT_NE(err.find(fs::canonical(node.path()).string()), std::string::npos) << err;
  EXPECT_NE(err.find("ratlbone SETUP"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // One plain line for the caller, nothing else.
  const std::string& raw = d.raw();
  EXPECT_EQ(raw.find('\x1b'), std::string::npos) << raw;
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(raw.find("\r\n"), raw.size() - 2) << raw;
  EXPECT_NE(raw.find("not set up"), std::string::npos) << raw;
  EXPECT_FALSE(node.exists("RATLBONE.CFG"));
  EXPECT_FALSE(node.exists("RATLBONE.LOG"));
}

INSTANTIATE_TEST_SUITE_P(Words, MissingConfigurationOnStdio, ::testing::Values("FOSSIL", "TELNET"));

// A FOSSIL start that stops on a start-up screen: the caller on standard
// input/output is shown the screen, the sysop reads on stderr why the door
// ended and where, and RATLBONE.ERR keeps the same line.
TEST(FossilStartUpStop, StderrNamesWhatStoppedTheDoor) {
  struct Case {
    const char* what;
    std::string drop_name;  // line 5
    bool write_drop;
    const char* expect;
  };
  const Case cases[] = {
      {"missing drop file", "DOOR.SYS", false, "DOOR.SYS"},
      {"unknown format", "CALLER.TXT", true, "CALLER.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDir node;
    node.write_config(node.config(c.drop_name));
    if (c.write_drop) node.write_lines(c.drop_name, {"COM1:", "38400"});
    Door d(fossil_on_stdio(node));
    ASSERT_EQ(d.wait_exit(), 1) << d.dump();
    const std::string err = d.stderr_text();
    EXPECT_EQ(err.rfind("ratlbone: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(d.screen().contains("The door ends now.")) << d.dump();
    const std::string logged = node.error_log();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    // The same cause in both: what follows the folder on stderr.
    const size_t at = err.find(": ", err.find(" in ")) + 2;
    const std::string cause = err.substr(at, err.size() - at - 1);
    EXPECT_NE(logged.find(": " + cause + "\r\n"), std::string::npos) << logged << "\n" << err;
    EXPECT_FALSE(node.exists("RATLBONE.LOG"));
  }
}

}  // namespace
}  // namespace e2e
