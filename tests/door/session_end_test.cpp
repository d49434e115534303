/*
 * Checks how a session ends: the wording of each exit reason, the entry added to the activity log,
 * and the state of the caller's link and port. The fixture supplies a remote session with a fixed
 * log-in line and logging switched on, so a test can compare the whole log file with a string
 * built by entry(). Endings arrive as exceptions: SessionEnd carries a reason number, and
 * ProgramEnd follows once the caller has been sent back.
 */
#include "door/session_end.h"

#include <gtest/gtest.h>

#include "door/input.h"
#include "door/output.h"
#include "platform/files.h"
#include "start_fixture.h"

namespace rb {
namespace {

class SessionEnding : public ::testing::Test {
 protected:
  SessionEnding() {
    t.make_remote();
    s.d.log_in_line = "IN: JOHN SMITH 12:00 12-22-2026 2400 Color";
    s.cfg.log_setting = "LOG";
  }
  std::string log() { return t.dir.exists("RATLBONE.LOG") ? t.dir.read("RATLBONE.LOG") : ""; }
  test::TestSession t;
  // Bound to the session inside t, so t has to stay declared above it.
  Session& s = t.s;
};

// The IN line repeats the log_in_line set in the fixture's constructor; change both together.
std::string entry(const std::string& out) {
  return std::string(58, '=') + "\r\nIN: JOHN SMITH 12:00 12-22-2026 2400 Color\r\nOUT: " + out + "\r\n";
}

TEST(SessionEndReasons, Texts) {
  struct Case {
    int16_t reason;
    const char* text;
  } cases[] = {{2, "Already Played Today"},
               {3, "Quit Before Playing"},
               {4, "Normal Exit"},
               {5, "None ANSI - Aborted Game"},
               {6, "Selected No, To Time Adjustment"},
               {7, "No-Input Time-Out"},
               {8, "Carrier Dropped"},
               {9, "Time Limit Exceeded"},
               {10, "Forced Off By Sysop"},
               {99, "Maintenance Lock Time-Out"},
               {1, "Ended, Reason 1"},
               {0, "Ended, Reason 0"}};
  // Numbers without a wording of their own fall back to "Ended, Reason N", as 1 and 0 show.
  for (const auto& c : cases) EXPECT_EQ(reason_text(c.reason), c.text) << c.reason;
}

TEST_F(SessionEnding, LogEntryOnlyWhenLogging) {
  struct Case {
    const char* setting;
    bool written;
  } cases[] = {{"LOG", true}, {"log", true}, {"NOLOG", false}, {"", false}};
  for (const auto& c : cases) {
    // Entries are appended, so without this the "log" case would find the "LOG" case's entry as
    // well.
    remove_file("RATLBONE.LOG");
    s.cfg.log_setting = c.setting;
    write_activity_log(s, 8);
    EXPECT_EQ(log(), c.written ? entry("12:00 Carrier Dropped") : "") << c.setting;
  }
}

TEST_F(SessionEnding, EntriesFollowOneAnother) {
  write_activity_log(s, 4);
  // 35 * 60 seconds moves the clock from 12:00 to 12:35, the time expected in the second entry.
  t.clock.advance(35 * 60);
  write_activity_log(s, 99);
  EXPECT_EQ(log(), entry("12:00 Normal Exit") + entry("12:35 Maintenance Lock Time-Out"));
}

TEST_F(SessionEnding, MultiNodeLogIsHeldAgainstOtherWriters) {
  s.cfg.multi_node = -1;
  // The file must exist before it can be opened for reading.
  t.dir.write("RATLBONE.LOG", "");
  File other = File::open("RATLBONE.LOG", Access::Read, Share::Shared);
  // Another node is reading: this node waits, and after 25 retries gives up.
  EXPECT_EQ(test::run_top(s, [&] { write_activity_log(s, 4); }), test::Ended::Program);
  EXPECT_TRUE(test::screen_shows(s.screen, "Permission denied"));
  other.close();
  EXPECT_EQ(log(), "");
}

TEST_F(SessionEnding, SysopThrowsTheCallerOut) {
  t.console.press('D');  // F10
  bool forced = false;
  try {
    door_get_key(s, 0);
  } catch (const SessionEnd& e) {
    forced = e.forced;
    EXPECT_EQ(e.reason, 10);
  }
  // Stops here if door_get_key returned normally or the end was not a forced one.
  ASSERT_TRUE(forced);
  // Discards what was sent so far, so the next take() holds the farewell alone.
  t.link.take();
  EXPECT_THROW(force_back_to_bbs(s), ProgramEnd);
  EXPECT_EQ(t.link.take(), test::esc("[1;33m") + test::esc("[40m") + test::esc("[12;24H") + "* " +
                               test::esc("[1;37m") + "Sysop Forcing You Back To BBS" + test::esc("[1;33m") +
                               " *");
  // Offset 23 is column 24, matching the cursor move to 12;24; the message with its stars is 33
  // characters long.
  EXPECT_EQ(s.screen.row_text(12).substr(23, 33), "* Sysop Forcing You Back To BBS *");
  EXPECT_EQ(log(), entry("12:00 Forced Off By Sysop"));
}

// The caller hangs up while a pause's screen goes out ("Already Played
// Today", the maintenance wait): the pause itself ends no session, so the
// session leaves with the reason the pause leads to; a later print still
// reports the lost carrier.
TEST_F(SessionEnding, HangUpDuringAPauseKeepsTheReasonAhead) {
  t.link.carrier_lost = true;
  EXPECT_NO_THROW(door_wait(s, 5, true));
  EXPECT_EQ(s.d.exit_reason, 0);
  EXPECT_LT(t.clock.waited(), 5.0) << "no key can end the pause now: it ends at once";

  // waited() is a running total, so the second pause is measured as a difference.
  const double before = t.clock.waited();
  EXPECT_NO_THROW(door_wait(s, 1, false));
  EXPECT_GE(t.clock.waited() - before, 1.0) << "a wait for another node keeps its length";

  s.d.out_text = "x";
  try {
    door_print_here(s, -1, -1);
    // Without this the test would pass even if nothing were thrown.
    ADD_FAILURE() << "the print went on";
  } catch (const SessionEnd& e) {
    EXPECT_EQ(e.reason, 8);
  }
}

TEST_F(SessionEnding, TerminateReleasesThePortOnce) {
  terminate(s);
  terminate(s);
  EXPECT_EQ(t.link.closes, 1);
  EXPECT_FALSE(s.d.port_open);
}

}  // namespace
}  // namespace rb
