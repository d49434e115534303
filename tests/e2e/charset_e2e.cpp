// The AUTO word against real terminal emulators on telnet over loopback TCP:
// one that answers cursor position reports as a UTF-8 terminal, one that
// answers as a code page 437 terminal, and one that never answers. Each gets
// the board in the character set it draws, with nothing of the probe left.
#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/game_view.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"

namespace e2e {
namespace {

struct AutoCase {
  const char* label;
  Terminal::Input terminal;
  bool answers;                 // the terminal answers position reports
  std::vector<std::string> args;
  bool utf8;                    // what the door is expected to send
  bool door32 = false;          // on a DOOR32.SYS socket, else stdio
};

void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.label; }

class AutoCharset : public ::testing::TestWithParam<AutoCase> {
 protected:
  AutoCharset() : cfg(node.config("DOOR.SYS")), steps(node, cfg) { node.write_config(cfg); }

  std::unique_ptr<Door> start(const AutoCase& c) {
    DoorOptions o;
    o.dir = node.path();
    o.tcp = true;
    o.telnet_caller = true;
    o.screen_input = c.terminal;
    o.answer_queries = c.answers;
    o.args = c.args;
    if (c.door32) {
      cfg = node.config(node.write_door32_sys(CallerInfo{}));
      node.write_config(cfg);
      o.link = CallerLink::InheritedSocket;
      o.console = true;
    } else {
      node.write_door_sys(CallerInfo{});
      o.link = CallerLink::SocketStdio;
    }
    return std::make_unique<Door>(std::move(o));
  }

  NodeDir node;
  ConfigLines cfg;
  Steps steps;
};

TEST_P(AutoCharset, BoardArrivesInTheTerminalsCharacterSet) {
  const AutoCase& c = GetParam();
  auto d = start(c);
  ASSERT_TRUE(d->wait_for_text("Press Any Key", 8));
  // The probe's test character is gone, however the terminal drew it.
  EXPECT_FALSE(d->screen().contains("\u00a2")) << d->dump();
  EXPECT_FALSE(d->screen().contains("\u252c\u00f3")) << d->dump();
  ASSERT_TRUE(steps.to_board(*d));
  // The terminal draws the board's frame as it should.
  EXPECT_TRUE(d->screen().contains("\u2554\u2550\u2550\u2550")) << d->dump();
  const size_t utf8_frame = d->raw().find("\xe2\x95\x94");
  const size_t cp437_frame = d->raw().find("\xc9\xcd\xcd");
  if (c.utf8) {
    EXPECT_NE(utf8_frame, std::string::npos);
    EXPECT_EQ(cp437_frame, std::string::npos);
  } else {
    EXPECT_EQ(utf8_frame, std::string::npos);
    EXPECT_NE(cp437_frame, std::string::npos);
  }
  ASSERT_TRUE(steps.quit(*d));
  EXPECT_EQ(d->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, AutoCharset,
    ::testing::Values(
        AutoCase{"Utf8Terminal", Terminal::Input::Utf8, true, {"TELNET", "AUTO"}, true},
        AutoCase{"Cp437Terminal", Terminal::Input::Cp437, true, {"TELNET", "AUTO"}, false},
        AutoCase{"Cp437TerminalDespiteUtf8Word", Terminal::Input::Cp437, true, {"TELNET", "AUTO", "UTF8"}, false},
        AutoCase{"SilentTerminal", Terminal::Input::Cp437, false, {"TELNET", "AUTO"}, false},
        AutoCase{"SilentTerminalWithUtf8Word", Terminal::Input::Utf8, false, {"FOSSIL", "TELNET", "AUTO", "UTF8"},
                 true},
        AutoCase{"Utf8TerminalOnDoor32Socket", Terminal::Input::Utf8, true, {"AUTO"}, true, true}),
    [](const ::testing::TestParamInfo<AutoCase>& i) { return std::string(i.param.label); });

}  // namespace
}  // namespace e2e
