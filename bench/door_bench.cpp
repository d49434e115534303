// The door's idle and drawing costs on the real link: a caller who sits at a
// key prompt must cost next to no CPU, and a full screen must reach the
// caller in one write.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_support.h"
#include "door/input.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "door/session.h"
#include "game/table.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/link.h"
#include "platform/random.h"

namespace {

namespace fs = std::filesystem;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A remote session on the real link over one end of a socket pair, the
// caller on the other. SOCK_SEQPACKET keeps each write() a record of its own,
// so the caller side can count them.
struct RealSession : rb::bench::Caller {
  explicit RealSession(int type) : rb::bench::Caller(type) {
    s = std::make_unique<rb::Session>(console, *link, clock, random);
    rb::set_identity(*s);
    s->d.local_mode = 0;
    s->d.port_open = -1;
    s->d.ansi_mode = 1;
    s->d.door_phase = 2;
    const int32_t now = rb::now_seconds(*s);
    s->d.session_start = now;
    s->d.session_end = now + 3600;
    s->d.seconds_allowed = 3600;
    s->present();
    drain();
  }
  rb::NullConsole console;
  rb::SystemClock clock;
  rb::SystemRandom random;
  std::unique_ptr<rb::Session> s;
};

// A caller sits at a key prompt for five seconds, then presses a key.
void BM_IdleCallerAtKeyPrompt(benchmark::State& state) {
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    RealSession r(SOCK_STREAM);
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      const char key = 'k';
      (void)!write(r.fds[1], &key, 1);
    });
    const double c0 = cpu_seconds(), w0 = wall_seconds();
    rb::door_get_key(*r.s, 0);
    const double c1 = cpu_seconds(), w1 = wall_seconds();
    caller.join();
    if (r.s->d.in_key != "k") state.SkipWithError("the key did not arrive");
    cpu += c1 - c0;
    wall += w1 - w0;
    state.SetIterationTime(w1 - w0);
  }
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleCallerAtKeyPrompt)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A full 80 x 23 screen with a colour change every eight characters.
std::string full_screen_text() {
  std::string t;
  for (int row = 1; row <= 23; ++row) {
    t += std::string("\x1bP") + static_cast<char>(row) + static_cast<char>(1);
    for (int col = 0; col < 80; col += 8) {
      t += std::string("\x1b" "F") + static_cast<char>(1 + (row + col / 8) % 15);
      t += std::string("\x1b" "B") + static_cast<char>('0' + 0);
      t += "\xdb\xb2\xb1\xb0 Dice";
    }
  }
  t += "@GAMENAME      @";
  return t;
}

void BM_FullScreenReachesTheCallerInOneWrite(benchmark::State& state) {
  rb::bench::Scratch dir;
  const std::string text = full_screen_text();
  rb::ScreenIndexEntry e{rb::kIndexEntrySize + 1, static_cast<int32_t>(text.size()), "full"};
  {
    std::ofstream f("RATLBONE.SLB", std::ios::binary);
    f << rb::encode_index_entry(e) << text;
  }
  RealSession r(SOCK_SEQPACKET);
  int writes = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    rb::show_screen(*r.s, 1, -1);
    r.s->present();  // the link writes what it collected, as before every wait
    std::string got;
    writes = r.drain(&got);
    bytes = got.size();
  }
  state.counters["writes_per_screen"] = writes;
  state.counters["bytes_per_screen"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullScreenReachesTheCallerInOneWrite);

}  // namespace

BENCHMARK_MAIN();
