#include "door/errors.h"

#include <fstream>

#include <gtest/gtest.h>

#include "door/output.h"
#include "platform/files.h"
#include "start_fixture.h"

namespace rb {
namespace {

using test::Ended;
using test::marker;
using test::screen_shows;

class Errors : public ::testing::Test {
 protected:
  Errors() {
    test::write_marked_library(t.dir, {10, 11, 13, 15, 16, 17});
    t.make_remote();
  }
  // fatal_error does not return normally; run_top catches the end it causes and hands it back as a
  // value to compare.
  Ended fatal(int code) {
    return test::run_top(s, [&] { fatal_error(s, code); });
  }
  // A log that does not exist reads as empty, so a test can compare the whole text in either case.
  std::string err_log() { return t.dir.exists("RATLBONE.ERR") ? t.dir.read("RATLBONE.ERR") : ""; }

  test::TestSession t;
  // Refers into t, so it has to be declared after it.
  Session& s = t.s;
};

TEST_F(Errors, Messages) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{57, "Comm Port I/O Error"}, {64, "Bad file name specified"}, {53, "File not found"},
               {70, "Permission denied"},   {76, "Path Not Found"},          {0, "Unexplainable Error"},
               {62, "Unexplainable Error"}, {255, "Unexplainable Error"}};
  for (const auto& c : cases) EXPECT_EQ(error_message(c.code), c.text) << c.code;
}

// A start-up failure shows its stage's screen to the caller as well, holds
// it a few seconds for them to read, and leaves one line in RATLBONE.ERR
// naming the file and the cause; the port is let go at the end.
TEST_F(Errors, StartUpStagesShowTheirScreenAndLogTheCause) {
  struct Case {
    int16_t stage;
    int screen;
    const char* logged;  // "" for none
  } cases[] = {
      {1, 10, ""},
      {2, 13, ": RATLBONE.CFG could not be read: short line"},
      {3, 15, ": drop file N1/DOOR.SYS not found"},
      {4, 16, ": drop file N1/DOOR.SYS could not be read: short line"},
      {8, 17, ": the caller's details in N1/DOOR.SYS or the port were refused: short line"},
      {10, 11, ": drop file N1/DOOR.SYS is none of the known formats"},
  };
  for (const auto& c : cases) {
    test::TestSession fresh;
    test::write_marked_library(fresh.dir, {10, 11, 13, 15, 16, 17});
    fresh.make_remote();
    fresh.s.cfg.drop_path = "N1/DOOR.SYS";
    fresh.s.d.error_stage = c.stage;
    const RuntimeError e(kDoorError, "short line");
    EXPECT_EQ(test::run_top(fresh.s, [&] { on_runtime_error(fresh.s, e); }), Ended::Program);
    EXPECT_TRUE(screen_shows(fresh.s.screen, marker(c.screen))) << c.stage;
    EXPECT_NE(fresh.link.sent.find(marker(c.screen)), std::string::npos) << c.stage;
    const std::string log = fresh.dir.exists("RATLBONE.ERR") ? fresh.dir.read("RATLBONE.ERR") : "";
    EXPECT_EQ(log, *c.logged ? "Rattle-Bones ERROR 255 on 12-22-2026 at 12:00:00" + std::string(c.logged) + "\r\n" : "")
        << c.stage;
    // Held for the caller, except the sysop's own "?" and SETUP.
    EXPECT_EQ(fresh.clock.waited() >= 5, c.stage != 1) << c.stage << ": " << fresh.clock.waited();
    EXPECT_EQ(fresh.link.closes, 1);
    EXPECT_FALSE(fresh.s.d.port_open);
  }

  // A key ends the hold; a caller who has hung up is not waited for.
  for (const bool hang_up : {false, true}) {
    test::TestSession fresh;
    test::write_marked_library(fresh.dir, {15});
    fresh.make_remote();
    fresh.s.d.error_stage = 3;
    fresh.link.carrier_lost = hang_up;
    fresh.link.type_on_flush = " ";
    EXPECT_EQ(test::run_top(fresh.s, [&] { fatal_error(fresh.s, 53); }), Ended::Program);
    EXPECT_LT(fresh.clock.waited(), 5) << hang_up;
  }
}

TEST_F(Errors, ReportDuringPlay) {
  // An older entry shows that the report is added to the log and does not replace it.
  t.dir.write("RATLBONE.ERR", "older line\r\n");
  s.d.error_stage = 0;
  // Empties the link, so that what is taken later is the report alone.
  t.link.take();
  EXPECT_EQ(fatal(53), Ended::Program);

  const std::string sent = t.link.take();
  const std::string blank_line = test::esc("[0;30m") + test::esc("[40m") + "\r\n";
  std::string expected;
  // The 23 empty lines and the two lines of text make 25 together, enough to push the old picture
  // off a 25-line screen.
  for (int k = 0; k < 23; ++k) expected += blank_line;
  expected += test::esc("[1;37m") + test::esc("[40m") + "File not found\r\n";
  expected += test::esc("[1;37m") + test::esc("[40m") +
              "Please notify SYSOP of program failure in Rattle-Bones\r\n";
  EXPECT_EQ(sent, expected);
  EXPECT_TRUE(screen_shows(s.screen, "Please notify SYSOP of program failure in Rattle-Bones"));
  EXPECT_EQ(err_log(), "older line\r\nRattle-Bones ERROR 53 on 12-22-2026 at 12:00:00\r\n");

  // A second error in the same run is not reported again.
  EXPECT_EQ(fatal(57), Ended::Program);
  EXPECT_EQ(t.link.take(), "");
  EXPECT_EQ(err_log(), "older line\r\nRattle-Bones ERROR 53 on 12-22-2026 at 12:00:00\r\n");
}

// A file that could not be written is named on both screens and in the
// error log, and the program's exit status says it ended on an error.
TEST_F(Errors, AFileThatCouldNotBeWrittenIsNamed) {
  s.d.error_stage = 0;
  // Code 57 has a message of its own, "Comm Port I/O Error". The text about the file must take its
  // place, or the sysop would look for the fault in the port.
  const RuntimeError e = RuntimeError::on_file(57, "RATLBONE.DAT", "could not be written: No space left on device");
  EXPECT_EQ(test::run_top(s, [&] { on_runtime_error(s, e); }), Ended::Program);
  const std::string said = "RATLBONE.DAT could not be written: No space left on device";
  EXPECT_TRUE(screen_shows(s.screen, said));
  EXPECT_NE(t.link.take().find(said), std::string::npos);
  EXPECT_FALSE(screen_shows(s.screen, "Comm Port I/O Error"));
  EXPECT_EQ(err_log(), "Rattle-Bones ERROR 57 on 12-22-2026 at 12:00:00: " + said + "\r\n");
  EXPECT_EQ(s.exit_code, 1);

  // The usage screen asked for with "?" is no error.
  test::TestSession help;
  test::write_marked_library(help.dir, {10});
  help.s.d.error_stage = 1;
  EXPECT_EQ(test::run_top(help.s, [&] { on_runtime_error(help.s, RuntimeError(0, "help asked for")); }),
            Ended::Program);
  EXPECT_EQ(help.s.exit_code, 0);
}

TEST_F(Errors, ReportSurvivesAHangUp) {
  // With the caller gone, the report must still reach the sysop's screen and the log.
  t.link.carrier_lost = true;
  EXPECT_EQ(fatal(76), Ended::Program);
  EXPECT_EQ(err_log(), "Rattle-Bones ERROR 76 on 12-22-2026 at 12:00:00\r\n");
  EXPECT_TRUE(screen_shows(s.screen, "Path Not Found"));
}

TEST_F(Errors, MissingLibraryStillTellsTheSysop) {
  remove_file("RATLBONE.SLB");
  s.d.error_stage = 3;
  EXPECT_EQ(fatal(53), Ended::Program);
  EXPECT_TRUE(screen_shows(s.screen, "File not found"));
  // What stopped the start-up, then why its screen could not be drawn.
  EXPECT_EQ(err_log(),
            "Rattle-Bones ERROR 53 on 12-22-2026 at 12:00:00: drop file  not found\r\n"
            "Rattle-Bones ERROR 53 on 12-22-2026 at 12:00:00\r\n");
}

TEST_F(Errors, LockConflictsAreRetriedOnMultiNode) {
  s.cfg.multi_node = -1;
  int attempts = 0;
  EXPECT_EQ(with_retry(s, [&] {
              // Three attempts fail and the fourth returns 42, which with_retry passes on to its
              // caller.
              if (++attempts < 4) throw RuntimeError(kPermissionDenied);
              return 42;
            }),
            42);
  EXPECT_EQ(attempts, 4);
  // Success sets the count back to 0, so a later conflict starts with its full number of retries.
  EXPECT_EQ(s.d.lock_retries, 0);
  // The file came free within the first second: the operation went on at
  // once, not at the next whole second.
  EXPECT_LT(t.clock.waited(), 0.05);

  // A second for each of 25 retries and the first try, then the report.
  attempts = 0;
  EXPECT_EQ(test::run_top(s, [&] { with_retry(s, [&] { ++attempts; throw RuntimeError(kPermissionDenied); }); }),
            Ended::Program);
  // The count of retries goes up once a second, but the operation is tried more often than that,
  // so there are more attempts than the 26 counted. The log time is 26 seconds after the start at
  // 12:00:00.
  EXPECT_GT(attempts, 26);
  EXPECT_EQ(s.d.lock_retries, 26);
  EXPECT_TRUE(screen_shows(s.screen, "Permission denied"));
  EXPECT_EQ(err_log(), "Rattle-Bones ERROR 70 on 12-22-2026 at 12:00:26\r\n");
}

// Other nodes taking the file in turn (it keeps changing) are a queue that
// moves: no retry is counted. A file that stays locked and unchanged is
// reported after 25 seconds, whether it is tried again and again or waited
// for in its lock.
TEST_F(Errors, RetriesCountOnlySecondsInWhichTheLockedFileStoodStill) {
  s.cfg.multi_node = -1;
  t.dir.write("RATLBONE.LOG", "");
  int attempts = 0;
  with_retry(s, [&] {
    ++attempts;
    if (t.clock.waited() >= 40) return;
    std::ofstream("RATLBONE.LOG", std::ios::app) << "x";  // another node's entry
    throw RuntimeError(kPermissionDenied, "RATLBONE.LOG");
  });
  EXPECT_GE(t.clock.waited(), 40.0);
  EXPECT_EQ(s.d.lock_retries, 0);
  EXPECT_EQ(err_log(), "");

  t.dir.write("RATLBONE.DAT", std::string(570, 'p'));
  File other = File::open("RATLBONE.DAT", Access::ReadWrite, Share::Exclusive);
  const double before = t.clock.waited();
  EXPECT_EQ(test::run_top(s, [&] { open_locked(s, "RATLBONE.DAT", Access::ReadWrite, Share::Shared); }),
            Ended::Program);
  EXPECT_EQ(s.d.lock_retries, 26);
  // 26 s of a lock that stood still, then the report and the five seconds
  // its closing screen stays up for the caller.
  EXPECT_NEAR(t.clock.waited() - before, 26.0 + 5.0, 0.1);
  EXPECT_NE(err_log().find("ERROR 70"), std::string::npos);
  other.close();
  File mine = open_locked(s, "RATLBONE.DAT", Access::ReadWrite, Share::Exclusive);
  EXPECT_TRUE(mine.is_open());
  EXPECT_EQ(s.d.lock_retries, 0);
}

TEST_F(Errors, OtherErrorsAreNotRetried) {
  struct Case {
    int16_t multi;
    int code;
    bool named;  // a file the system refuses, not another node's hold
  } cases[] = {{0, kPermissionDenied, false},
               {-1, kFileNotFound, false},
               {-1, kDeviceIO, false},
               {-1, kPermissionDenied, true}};
  for (const auto& c : cases) {
    s.cfg.multi_node = c.multi;
    int attempts = 0;
    int caught = -1;
    try {
      with_retry(s, [&] {
        ++attempts;
        if (c.named) throw RuntimeError::on_file(c.code, "RATLBONE.DAT", "could not be opened: Permission denied");
        throw RuntimeError(c.code);
      });
    } catch (const RuntimeError& e) {
      caught = e.code();
    }
    EXPECT_EQ(attempts, 1) << c.code;
    EXPECT_EQ(caught, c.code);
  }
}

}  // namespace
}  // namespace rb
