#include "door/config.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "start_fixture.h"

namespace rb {
namespace {

using test::config_lines;

// Gives the code of the RuntimeError that f throws, or -1 if it throws nothing. The -1 is needed
// because 0 is a real error code, used below for an unpaired "%".
int error_code_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.code();
  }
  return -1;
}

TEST(Config, StartUpLinesAreTrimmedAndDerived) {
  GameConfig cfg;
  apply_config_lines(cfg, config_lines({{1, " &H2F8/3 "},
                                        {3, "  Test BBS  "},
                                        {5, "DOOR.SYS"},
                                        {6, " C:\\BBS "},
                                        {11, std::string(60, 'c')}}));
  EXPECT_EQ(cfg.com_port, "&H2F8/3");  // split at start-up, once the session is known remote
  EXPECT_EQ(cfg.bbs_name, "Test BBS");
  EXPECT_EQ(cfg.drop_path, "C:\\BBSDOOR.SYS");  // joined without a separator
  // The comment is cut to 50 characters; 60 went in.
  EXPECT_EQ(cfg.comment, std::string(50, 'c'));
  EXPECT_EQ(cfg.log_setting, "LOG");
}

// Blanks and case do not matter, but the whole line must be the one letter: "YES" counts as no.
// The flag is -1 when set, not 1.
TEST(Config, MultiNodeOnlyForY) {
  struct Case {
    const char* line;
    int16_t multi;
  } cases[] = {{"Y", -1}, {"y", -1}, {" Y ", -1}, {"YES", 0}, {"N", 0}, {"", 0}};
  for (const auto& c : cases) {
    GameConfig cfg;
    apply_config_lines(cfg, config_lines({{2, c.line}}));
    EXPECT_EQ(cfg.multi_node, c.multi) << '"' << c.line << '"';
  }
}

TEST(Config, FewerThanElevenLinesIsAShortRead) {
  GameConfig cfg;
  auto lines = config_lines();
  lines.resize(10);
  EXPECT_EQ(error_code_of([&] { apply_config_lines(cfg, lines); }), kReadPastEnd);
  lines.resize(11);
  EXPECT_NO_THROW(apply_config_lines(cfg, lines));
  // Eleven to thirteen lines fail only when the game reads its settings.
  EXPECT_EQ(error_code_of([&] { apply_game_settings(cfg, lines); }), kReadPastEnd);
}

TEST(Config, GameSettingsAreBounded) {
  // Each setting treats a value out of range in its own way. Hands go to the nearer end of 1 to
  // 99. Extra days above 31 become 1, so 45 gives 1 and not 31, and negative ones become 0. The
  // play-ahead day falls back to 31 on either side, for 0 as well as for 45. Text that is no
  // number counts as 0.
  struct Case {
    const char *hands, *extra, *ahead;
    int16_t want_hands, want_extra, want_ahead;
  } cases[] = {
      {"", "", "", 1, 0, 31},
      {"0", "0", "0", 1, 0, 31},
      {"150", "45", "45", 99, 1, 31},
      {"40", "31", "31", 40, 31, 31},
      {" 7 ", "1", "15", 7, 1, 15},
      {"2.5", "-3", "32", 2, 0, 31},        // halves go to the even neighbour
      {"99999", "99999", "-99999", 99, 1, 31},  // too big for 16 bits: saturates, then bounds
      {"abc", "x", "1", 1, 0, 1},
  };
  for (const auto& c : cases) {
    GameConfig cfg;
    apply_game_settings(cfg, config_lines({{12, c.hands}, {13, c.extra}, {14, c.ahead}}));
    EXPECT_EQ(cfg.hands_per_day, c.want_hands) << c.hands;
    EXPECT_EQ(cfg.extra_days, c.want_extra) << c.extra;
    EXPECT_EQ(cfg.play_ahead_day, c.want_ahead) << c.ahead;
  }
}

TEST(Config, EnvironmentReferencesOnMultiNode) {
  ::setenv("RB_TEST_NODE", "3", 1);
  ::setenv("RB_TEST_PORT", "2/5", 1);
  ::setenv("RB_TEST_BLANK", "   ", 1);
  ::unsetenv("RB_TEST_UNSET");

  GameConfig cfg;
  cfg.com_port = "%RB_TEST_PORT%";
  cfg.drop_path = "C:\\BBS\\NODE%RB_TEST_NODE%\\DOOR.SYS";
  // The value put into the drop path also comes back as the node, here "3"; the port's "2/5" does
  // not.
  std::string node;
  substitute_environment(cfg, node);
  EXPECT_EQ(cfg.com_port, "2/5");
  EXPECT_EQ(cfg.drop_path, "C:\\BBS\\NODE3\\DOOR.SYS");
  EXPECT_EQ(node, "3");

  // A variable that is empty or unset leaves the text as it was.
  cfg.com_port = "x%RB_TEST_BLANK%";
  cfg.drop_path = "D%RB_TEST_UNSET%\\DOOR.SYS";
  // Cleared first, so that the empty node below shows that nothing was stored.
  node.clear();
  substitute_environment(cfg, node);
  EXPECT_EQ(cfg.com_port, "x%RB_TEST_BLANK%");
  EXPECT_EQ(cfg.drop_path, "D%RB_TEST_UNSET%\\DOOR.SYS");
  EXPECT_EQ(node, "");

  // An opening "%" without its partner is error 0.
  for (auto [port, path] : {std::pair{"%RB_TEST_PORT", "DOOR.SYS"}, std::pair{"1", "C:\\NODE%3\\"}}) {
    // Each pair breaks just one of the two texts, which shows that both are checked.
    cfg.com_port = port;
    cfg.drop_path = path;
    EXPECT_EQ(error_code_of([&] { substitute_environment(cfg, node); }), 0) << port << " " << path;
  }
}

TEST(Config, GameStartReadsTheFileAgain) {
  test::TestSession t;
  t.dir.write("RATLBONE.CFG", test::crlf_lines(config_lines({{12, "150"}, {13, "2"}, {14, "25"}})));
  read_game_settings(t.s);
  EXPECT_EQ(t.s.cfg.hands_per_day, 99);
  EXPECT_EQ(t.s.cfg.extra_days, 2);
  EXPECT_EQ(t.s.cfg.play_ahead_day, 25);

  auto short_file = config_lines();
  short_file.resize(12);
  t.dir.write("RATLBONE.CFG", test::crlf_lines(short_file));
  EXPECT_EQ(error_code_of([&] { read_game_settings(t.s); }), kReadPastEnd);
}

}  // namespace
}  // namespace rb
