// The real telnet client (inetutils) on a pty, as a caller at home runs it,
// calling ratlbone-host under an inetd-style listener. The client must leave
// line mode when the host and then the door negotiate: the password is not
// echoed by the client, single keys act without Enter, its cursor keys move
// the board's cursor, its Backspace (DEL) erases in the bet field, and the
// call ends when the caller leaves the table.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "e2e/host_support.h"
#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"

#ifdef RB_HOST_BINARY  // built with ratlbone-host (libsodium present)

namespace e2e {
namespace {

constexpr const char* kTelnet = "/usr/bin/telnet";

std::unique_ptr<Door> telnet_caller(int port) {
  DoorOptions o;
  o.binary = kTelnet;
  o.args = {"127.0.0.1", std::to_string(port)};
  o.link = CallerLink::Pty;
  o.caller_rows = 24;
  o.screen_input = Terminal::Input::Cp437;
  return std::make_unique<Door>(o);
}

TEST(TelnetClient, SignsUpAndPlaysInCharacterMode) {
  RB_NEEDS_TOOL(::access(kTelnet, X_OK) == 0, kTelnet);
  DoorFolder f;
  InetdServer server({"--via", "telnet", f.path()});
  auto door = telnet_caller(server.port());
  Door& d = *door;
  ASSERT_TRUE(d.wait_for_text("Name:", 15)) << server.log();
  ASSERT_TRUE(d.send("Tel Caller\r"));
  ASSERT_TRUE(d.wait_for_text("Password:", 10)) << d.dump();
  ASSERT_TRUE(d.send("hunter2hunter2\r"));
  ASSERT_TRUE(d.wait_for_text("again", 10)) << d.dump();
  ASSERT_TRUE(d.send("hunter2hunter2\r"));

  const Steps steps(f.node, f.cfg);
  ASSERT_TRUE(steps.to_board(d)) << d.dump() << server.log();
  EXPECT_FALSE(d.screen().contains("hunter2")) << "the client echoed the password";

  // A stake on the first spot, typed with a slip the client's Backspace
  // (DEL) mends.
  ASSERT_TRUE(d.send("B"));
  ASSERT_TRUE(steps.shown(d, 54)) << d.dump();
  auto field_open = [&] {
    for (int c = 60; c <= 79; ++c)
      if (d.screen().cell(14, c).bg == 7) return true;
    return false;
  };
  ASSERT_TRUE(d.wait_for(field_open, 5, "the amount field")) << d.dump();
  ASSERT_TRUE(d.send("17\x7f" "0\r"));
  ASSERT_TRUE(d.wait_for([&] { return d.screen().text_at(3, 1, 3) == "$10"; }, 5, "the stake $10")) << d.dump();

  // The client's cursor keys, in the form its terminal sends them.
  ASSERT_TRUE(steps.move(d, "\x1b[C", 10)) << d.dump();
  ASSERT_TRUE(steps.move(d, "\x1b[B", 11)) << d.dump();

  ASSERT_TRUE(steps.quit(d)) << d.dump();
  ASSERT_TRUE(d.wait_exit(15) >= 0) << d.dump();
  ASSERT_TRUE(server.wait_for_log("signed in as \"Tel Caller\" (new), door exit 0", 20));
  EXPECT_EQ(server.log().find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace e2e

#endif
