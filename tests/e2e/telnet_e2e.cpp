// A caller on real telnet over loopback TCP: the socket a BBS hands over in
// DOOR32.SYS, and standard input/output with the TELNET word. The door
// negotiates as a telnet server, answers the client's requests, doubles its
// 255 bytes and plays on single keys as a client in character mode sends
// them.
#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/game_view.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"

namespace e2e {
namespace {

using namespace std::string_literals;

constexpr char kIac = '\xff', kWill = '\xfb', kWont = '\xfc', kDo = '\xfd', kDont = '\xfe';
constexpr char kEcho = 1, kSga = 3, kTimingMark = 6, kTtype = 24, kNaws = 31;

std::string cmd(char verb, char option) { return {kIac, verb, option}; }

// The option commands in a stream from byte `from` on (IAC IAC is data).
std::vector<std::string> commands(const std::string& raw, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i + 1 < raw.size(); ++i) {
    if (raw[i] != kIac) continue;
    const unsigned char verb = static_cast<unsigned char>(raw[i + 1]);
    if (verb == 255) {
      ++i;
    } else if (verb >= 251 && i + 2 < raw.size()) {
      out.push_back(raw.substr(i, 3));
      i += 2;
    }
  }
  return out;
}

enum class Via { Door32, StdioWord };

class TelnetCaller : public ::testing::TestWithParam<Via> {
 protected:
  // The door with a caller whose first name is `first`, on loopback TCP,
  // on a board whose sysop is `sysop` (the title screen shows that name).
  std::unique_ptr<Door> start(const std::string& first = "John", const std::string& sysop = "Sam Sysop") {
    CallerInfo c;
    c.first = first;
    DoorOptions o;
    o.dir = node.path();
    o.tcp = true;
    o.telnet_caller = true;
    if (GetParam() == Via::Door32) {
      cfg = node.config(node.write_door32_sys(c));
      o.link = CallerLink::InheritedSocket;
    } else {
      cfg = node.config(node.write_door_sys(c));
      o.link = CallerLink::SocketStdio;
      o.args = {"TELNET"};
    }
    cfg[3] = sysop;
    node.write_config(cfg);
    steps = std::make_unique<Steps>(node, cfg);
    return std::make_unique<Door>(std::move(o));
  }

  NodeDir node;
  ConfigLines cfg;
  std::unique_ptr<Steps> steps;
};

TEST_P(TelnetCaller, NegotiatesLikeAServerAndAnswersEveryRequestOnce) {
  auto d = start();
  if (GetParam() == Via::StdioWord) {
    ASSERT_TRUE(d->wait_for_raw(cmd(kWill, kEcho) + cmd(kWill, kSga)));
    EXPECT_EQ(d->raw().substr(0, 6), cmd(kWill, kEcho) + cmd(kWill, kSga)) << "the offer comes first";
  }
  ASSERT_TRUE(d->wait_for_text("Press Any Key"));
  if (GetParam() == Via::Door32) {
    // The BBS that handed the socket down has negotiated already: the door
    // offers nothing, and echo and go-ahead count as agreed.
    EXPECT_TRUE(commands(d->raw()).empty()) << d->dump();
    EXPECT_EQ(d->raw()[0], '\x1b') << "the title's clear screen comes first";
  }

  // The client takes the offer (answers, which get none), then asks: its
  // window size, the door's terminal type, a timing mark.
  const size_t mark = d->raw().size();
  ASSERT_TRUE(d->send(cmd(kDo, kEcho) + cmd(kDo, kSga) + cmd(kWill, kNaws) + cmd(kDo, kTtype) +
                      cmd(kDo, kTimingMark)));
  ASSERT_TRUE(d->wait_for_raw(cmd(kWill, kTimingMark), mark));
  EXPECT_EQ(commands(d->raw(), mark),
            (std::vector<std::string>{cmd(kDont, kNaws), cmd(kWont, kTtype), cmd(kWill, kTimingMark)}));
  // Asked again, the same requests get the same answers; the door's echo,
  // already agreed, gets nothing.
  const size_t again = d->raw().size();
  ASSERT_TRUE(d->send(cmd(kDo, kEcho) + cmd(kWill, kNaws) + cmd(kDo, kTimingMark)));
  ASSERT_TRUE(d->wait_for_raw(cmd(kWill, kTimingMark), again));
  EXPECT_EQ(commands(d->raw(), again), (std::vector<std::string>{cmd(kDont, kNaws), cmd(kWill, kTimingMark)}));
  EXPECT_TRUE(d->screen().contains("Press Any Key")) << "negotiation is no key";
}

// Character mode: every key on its own, Enter as CR NUL; the stake typed
// and the dice rolled on single keys, without a line-mode Enter after each.
TEST_P(TelnetCaller, GamePlaysOnSingleKeysAndA255NameArrivesDoubled) {
  auto d = start("J\xffrgen", "Sam S\xffsop");
  ASSERT_TRUE(d->wait_for_text("Press Any Key"));
  ASSERT_TRUE(d->send(cmd(kDo, kEcho) + cmd(kDo, kSga)));
  ASSERT_TRUE(steps->to_board(*d));
  ASSERT_TRUE(d->send("B"));
  ASSERT_TRUE(steps->shown(*d, 54));
  for (const char* k : {"2", "5", "\r\0"}) ASSERT_TRUE(d->send(std::string(k, k[0] ? 1 : 2)));
  ASSERT_TRUE(d->wait_for([&] { return d->screen().contains("$25"); }, 5, "the stake"));
  ASSERT_TRUE(d->send(" "));
  ASSERT_TRUE(d->wait_for([&] { return d->screen().text_at(16, 60, 2) == " 4"; }, 5, "the hand played"));
  ASSERT_TRUE(read_dice(d->screen())) << d->dump();
  ASSERT_TRUE(steps->quit(*d));
  EXPECT_EQ(d->wait_exit(), 0);

  // The sysop's name on the title reached the caller with its 255 doubled,
  // never alone; the caller's own name, with its 255, is the player's.
  EXPECT_NE(d->raw().find("Sam S\xff\xffsop"), std::string::npos) << d->dump();
  EXPECT_EQ(d->raw().find("Sam S\xffs"), std::string::npos);
  ASSERT_EQ(node.players().size(), 1u);
  EXPECT_EQ(node.players()[0].player_name, rb::fixed_text("J\xffRGEN SMITH", 30));
}

// A client that keeps its line mode refuses the offer (no answer to a
// refusal) and sends what was typed when Enter is pressed: the keys still
// play, and each CR LF is one Enter.
TEST_P(TelnetCaller, LineModeClientStillPlays) {
  auto d = start();
  ASSERT_TRUE(d->wait_for_text("Press Any Key"));
  const size_t mark = d->raw().size();
  ASSERT_TRUE(d->send(cmd(kDont, kEcho) + cmd(kDont, kSga) + " \r\n"));
  ASSERT_TRUE(steps->shown(*d, 25));
  ASSERT_TRUE(d->send("1\r\n"));
  ASSERT_TRUE(d->wait_for([&] { return number_at(d->screen(), 8, 62) == 500; }, 5, "the board"));
  // A line holding the command and the stake: the bet prompt takes the
  // stake typed ahead, and the Enter.
  ASSERT_TRUE(d->send("B25\r\n"));
  ASSERT_TRUE(d->wait_for([&] { return d->screen().contains("$25"); }, 5, "the stake"));
  ASSERT_TRUE(d->send(" \r\n"));
  ASSERT_TRUE(d->wait_for([&] { return d->screen().text_at(16, 60, 2) == " 4"; }, 5, "the hand played"));
  if (GetParam() == Via::StdioWord) {
    EXPECT_TRUE(commands(d->raw(), mark).empty()) << "a refusal is an answer";
  } else {
    // Echo and go-ahead were on (as the BBS agreed them): turned off, each
    // is acknowledged once.
    EXPECT_EQ(commands(d->raw(), mark), (std::vector<std::string>{cmd(kWont, kEcho), cmd(kWont, kSga)}));
  }
  ASSERT_TRUE(d->send("D\r\n"));
  ASSERT_TRUE(steps->shown(*d, 39));
  ASSERT_TRUE(d->send("Q\r\n"));
  ASSERT_TRUE(steps->shown(*d, 41));
  ASSERT_TRUE(d->send("N\r\n"));
  EXPECT_EQ(d->wait_exit(), 0);
  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
  EXPECT_EQ(log[2].substr(10), " Normal Exit");
}

INSTANTIATE_TEST_SUITE_P(Links, TelnetCaller, ::testing::Values(Via::Door32, Via::StdioWord),
                         [](const ::testing::TestParamInfo<Via>& i) {
                           return std::string(i.param == Via::Door32 ? "Door32Socket" : "StdioTelnetWord");
                         });

}  // namespace
}  // namespace e2e
