// What the table costs the caller's line: writes and bytes for one draw of
// the board and for one hand (dice animation, settlement, money check), on
// the real link with the installation's screen library. The clock is a fake
// so the animation's pauses cost no time; each pause still flushes, as the
// caller must see every frame.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "door/session.h"
#include "game/board.h"
#include "game/dice.h"
#include "game/game.h"
#include "game/table.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/link.h"
#include "platform/random.h"

namespace {

namespace fs = std::filesystem;

// A caller at the table on one end of a SOCK_SEQPACKET pair, so every write()
// the door makes arrives as one record the other end can count.
struct Table : rb::bench::Caller {
  Table() {
    s = std::make_unique<rb::Session>(console, *link, clock, random);
    rb::set_identity(*s);
    s->d.local_mode = 0;
    s->d.port_open = -1;
    s->d.ansi_mode = 1;
    s->d.door_phase = 2;
    s->d.session_start = 12 * 3600;
    s->d.session_end = 13 * 3600;
    s->d.seconds_allowed = 3600;
    s->cfg.bbs_name = "The Rusty Anchor BBS";
    s->cfg.sysop_name = "Sam Sysop";
    s->cfg.hands_per_day = 99;
    g = std::make_unique<rb::Game>(*s);
    g->t.today = g->t.day_played = 22;
    g->t.money = 123456;
    g->t.hand_countdown = 99;
    g->player.hands_allowed[22] = 32000;
    s->present();
    drain();
  }
  rb::NullConsole console;
  rb::FakeClock clock;
  rb::SystemRandom random;
  std::unique_ptr<rb::Session> s;
  std::unique_ptr<rb::Game> g;
};

// The board as a table start draws it: screen, money, stakes cleared, check.
void BM_BoardDraw(benchmark::State& state) {
  rb::bench::Scratch dir{true};
  Table t;
  int writes = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    t.g->t.redraw_board = 0;
    if (rb::show_board(*t.g) != rb::Step::CommandLoop) state.SkipWithError("board did not reach the loop");
    t.s->present();  // what the door does before it waits for the next key
    bytes = 0;
    writes = t.drain(nullptr, &bytes);
  }
  state.counters["writes_per_draw"] = writes;
  state.counters["bytes_per_draw"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BoardDraw);

// The space key with stakes on four spots: panel cleared, dice animated,
// stakes settled, money shown and checked.
void BM_OneHand(benchmark::State& state) {
  rb::bench::Scratch dir{true};
  Table t;
  for (int16_t spot : {1, 8, 17, 25}) {
    t.g->t.stakes[static_cast<size_t>(spot)] = 10;
    t.g->t.stake_total += 10;
  }
  int writes = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    rb::clear_message_panel(*t.s);
    rb::roll_dice(*t.g);
    if (rb::settle_hand(*t.g) != rb::Step::CommandLoop) state.SkipWithError("hand did not return to the loop");
    t.s->present();
    bytes = 0;
    writes = t.drain(nullptr, &bytes);
    t.g->t.money = 123456;  // keep the bankroll clear of the loan question
  }
  state.counters["writes_per_hand"] = writes;
  state.counters["bytes_per_hand"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneHand);

}  // namespace

BENCHMARK_MAIN();
