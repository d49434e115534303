/*
 * Checks how the caller's character set is found: a query goes out, the terminal answers with
 * cursor position reports, and the distance between two of them tells UTF-8 from CP437. The first
 * test judges bare answer text, the parameterized one runs the whole probe over a test link and
 * clock, and the last runs door start-up to see where the probe falls in the output.
 */
#include "door/charset_probe.h"

#include <gtest/gtest.h>

#include "door/startup.h"
#include "start_fixture.h"
#include "support/test_session.h"

namespace rb {
namespace {

TEST(CharsetProbe, ReportsAroundTheTestCharacterDecide) {
  struct Case {
    std::string answers;
    // No value means that two well-formed reports have not come in yet, which is different from
    // false, a verdict against UTF-8.
    std::optional<bool> utf8;
    const char* what;
  } cases[] = {
      {"\x1b[5;1R\x1b[5;2R", true, "one column: UTF-8"},
      {"\x1b[5;1R\x1b[5;3R", false, "two glyphs: CP437"},
      {"\x1b[24;80R\x1b[24;80R", false, "no move at all"},
      {"\x1b[5;80R\x1b[6;1R", false, "a wrap is no proof"},
      {"\x1b[5;1R", std::nullopt, "one report so far"},
      {"", std::nullopt, "nothing"},
      {"x\x1b[3;7Ry\x1b[A\x1b[3;8R", true, "keys and other sequences between"},
      {"\x1b[;1R\x1b[5R\x1b[5;1R\x1b[5;2R", true, "malformed reports skipped"},
  };
  for (const auto& c : cases) EXPECT_EQ(judge_position_reports(c.answers), c.utf8) << c.what;
}

// The command-line word counts only when the answers give no verdict: a silent terminal keeps it,
// while Cp437Terminal starts with true and ends with false.
struct ProbeCase {
  const char* what;
  std::string answers;  // what the terminal says back
  bool utf8_word;       // UTF8 on the command line
  bool utf8;            // the verdict
};

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, SetsTheCallersCharacterSet) {
  const ProbeCase& c = GetParam();
  test::TestSession t;
  t.make_remote();
  t.s.utf8_caller = c.utf8_word;
  // The answers are queued before the probe starts, so a case without a full answer has to end by
  // its time limit.
  t.link.type(c.answers);
  choose_charset(t.s);
  EXPECT_EQ(t.s.utf8_caller, c.utf8);
  // The probe goes out raw, then the answer sets the link for the session.
  EXPECT_EQ(t.link.utf8_switches, (std::vector<bool>{false, c.utf8}));
  // The cleanup follows the query even when no answer came.
  EXPECT_EQ(t.link.take(), std::string(charset_probe_query()) + std::string(charset_probe_cleanup()));
  EXPECT_LE(t.clock.waited(), kProbeSeconds);
}

// The last argument makes each case's text part of the test name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, Probe,
    ::testing::Values(ProbeCase{"Utf8Terminal", "\x1b[1;1R\x1b[1;2R", false, true},
                      ProbeCase{"Cp437Terminal", "\x1b[1;1R\x1b[1;3R", true, false},
                      ProbeCase{"Silent", "", false, false},
                      ProbeCase{"SilentWithUtf8Word", "", true, true},
                      ProbeCase{"HalfAnAnswer", "\x1b[1;1R\x1b[1", true, true}),
    [](const ::testing::TestParamInfo<ProbeCase>& i) { return std::string(i.param.what); });

TEST(CharsetProbe, StartUpProbesBeforeTheFirstScreenOnlyWithAuto) {
  // Both rounds get the same UTF-8 answer from the terminal, so the command tail alone makes the
  // difference.
  for (const bool with_auto : {true, false}) {
    test::StartSession t;
    test::write_marked_library(t.dir, {1, 3, 9});
    t.dir.write("RATLBONE.CFG", test::crlf_lines(test::config_lines()));
    t.dir.write("DOOR.SYS", test::crlf_lines(test::door_sys()));
    t.link.type("\x1b[1;1R\x1b[1;2R");
    t.link.type("x");  // the title's key
    t.s.command_tail = with_auto ? "AUTO" : "";
    test::run_top(t.s, [&] { door_start(t.s); });
    const std::string sent = t.link.take();
    // Position 0 means that nothing at all was sent ahead of the query.
    EXPECT_EQ(sent.find(charset_probe_query()), with_auto ? 0 : std::string::npos);
    if (with_auto) {
      EXPECT_LT(sent.find(charset_probe_cleanup()), sent.find(test::marker(1))) << "cleaned before the title";
    }
    EXPECT_EQ(t.s.utf8_caller, with_auto);
  }
}

}  // namespace
}  // namespace rb
