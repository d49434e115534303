// The player file at the size of a busy month: finding the last of 10,000
// players, closing the month, writing the bulletins; and a month of 100,000
// players (57 MB): a new caller, a returning one, the month's end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/screen_library.h"
#include "game/table.h"
#include "door/session.h"
#include "game/game.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/link.h"
#include "platform/random.h"
#include "game/door_exit.h"
#include "game/player.h"
#include "records/standings.h"

namespace {

using namespace rb;
namespace fs = std::filesystem;

constexpr int kPlayers = 10000;
constexpr int kBigMonth = 100000;

// Changes the current directory of the whole process, so the bare file names used below land in
// the scratch directory. Each benchmark declares it first, so it is destroyed last, after the
// session and games that work there.
class BenchDir {
 public:
  BenchDir() {
    old_ = fs::current_path();
    std::string t = (fs::temp_directory_path() / "rbbench-XXXXXX").string();
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    path_ = t;
    fs::current_path(path_);
  }
  ~BenchDir() {
    fs::current_path(old_);
    fs::remove_all(path_);
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next step opens it.
  static void write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }

 private:
  fs::path old_, path_;
};

struct BenchSession {
  BenchSession() : clock(2026, 4, 2, 9 * 3600.0) {
    set_identity(s);
    s.d.local_mode = -1;
    s.cfg.hands_per_day = 3;
    s.cfg.ansi_bulletin = "SCORES.ANS";
    s.cfg.ascii_bulletin = "SCORES.ASC";
  }
  FakeClock clock;
  FakeLink link;
  ScriptedConsole console;
  ScriptedRandom random;
  // Declared last because it is built from the four members above, which must already exist; the
  // constructor body fills it in afterwards.
  Session s{console, link, clock, random};
};

std::string player_file(int today, int players = kPlayers) {
  std::string b;
  b.reserve(static_cast<size_t>(players) * kPlayerRecordSize);
  for (int i = 0; i < players; ++i) {
    PlayerRecord p;
    p.player_name = fixed_text("PLAYER NUMBER " + std::to_string(i), 30);
    p.month_score = to_fixed((i * 7919) % 100000);
    p.loans = static_cast<int16_t>((i % 4) * 500);
    p.days_played = static_cast<int16_t>(i % 28 + 1);
    for (int d = 1; d <= 31; ++d) p.hands_allowed[d] = 3;
    p.played_flags[today] = -1;  // today already opened: the load writes nothing
    b += p.encode();
  }
  return b;
}

std::string champion_file(const std::string& last_date, int16_t maint_day) {
  ChampionRecord c;
  c.last_champ_name = fixed_text("OLD CHAMP", 30);
  c.last_champ_date = last_date;
  c.best_champ_name = fixed_text("BEST EVER", 30);
  c.best_champ_score = to_fixed(50000);
  for (int d = 1; d <= 31; ++d) {
    c.day_champ_name[d] = fixed_text("Nobody Yet", 30);
    // Day 31 gives 9300, which stays within the 10,000 records and the 16-bit field.
    c.day_champ_recno[d] = static_cast<int16_t>(d * 300);
  }
  c.maint_day = maint_day;
  return c.encode();
}

// Sixty index entries of length 0, so a screen looked up among them is found but has no text to
// draw.
std::string blank_library() {
  std::string lib;
  for (int i = 0; i < 60; ++i) lib += encode_index_entry(ScreenIndexEntry{1, 0, "blank"});
  return lib;
}

void BM_LoadLastOf10000(benchmark::State& state) {
  BenchDir dir;
  BenchDir::write("RATLBONE.DAT", player_file(2));
  BenchSession b;
  // Lower case here, upper case in the file, so the lookup must match across case. Names count
  // from 0 and records from 1: number 9999 is record 10000.
  b.s.d.user_name = "player number " + std::to_string(kPlayers - 1);
  for (auto _ : state) {
    Game g(b.s);
    // Must equal the day given to player_file, whose played flag is set for that day alone.
    g.t.today = g.t.day_played = 2;
    load_player(g);
    if (g.player_recno != kPlayers) state.SkipWithError("wrong record");
    benchmark::DoNotOptimize(g.player_recno);
  }
}
BENCHMARK(BM_LoadLastOf10000)->Unit(benchmark::kMillisecond);

// The month's end over a player file of `players`: the file is gone after it
// (and, with `results`, the closed month's results written).
void rollover_of(benchmark::State& state, int players, bool results) {
  BenchDir dir;
  BenchDir::write("RATLBONE.SLB", blank_library());
  const std::string dat = player_file(2, players);
  const std::string chp = champion_file("03-01-2026", 31);
  BenchSession b;
  for (auto _ : state) {
    state.PauseTiming();
    BenchDir::write("RATLBONE.DAT", dat);
    BenchDir::write("RATLBONE.CHP", chp);
    state.ResumeTiming();
    Game g(b.s);
    month_maintenance(g);
    if (fs::exists("RATLBONE.DAT") || (results && !fs::exists("RATLBONE.RES"))) state.SkipWithError("no rollover");
  }
}

void BM_RolloverOf10000(benchmark::State& state) { rollover_of(state, kPlayers, false); }
BENCHMARK(BM_RolloverOf10000)->Unit(benchmark::kMillisecond);

// The score bulletins written from a player file of `players`.
void bulletins_of(benchmark::State& state, int players) {
  BenchDir dir;
  BenchDir::write("RATLBONE.DAT", player_file(2, players));
  BenchDir::write("RATLBONE.CHP", champion_file("04-01-2026", 2));
  BenchSession b;
  for (auto _ : state) {
    Game g(b.s);
    write_bulletins(g.s);
  }
}

void BM_BulletinsOf10000(benchmark::State& state) { bulletins_of(state, kPlayers); }
BENCHMARK(BM_BulletinsOf10000)->Unit(benchmark::kMillisecond);

// From the title to the menu in a month of 100,000 players: the day's
// maintenance (already done today) and the caller's load, on a multi-node
// system as a busy board runs it. A new caller is searched for twice (the
// second time under the exclusive lock) and appended.
void title_to_menu_of_big_month(benchmark::State& state, bool new_caller) {
  BenchDir dir;
  BenchDir::write("RATLBONE.SLB", blank_library());
  BenchDir::write("RATLBONE.DAT", player_file(2, kBigMonth));
  BenchDir::write("RATLBONE.CHP", champion_file("04-01-2026", 2));
  const auto full = static_cast<uintmax_t>(kBigMonth) * kPlayerRecordSize;
  BenchSession b;
  b.s.cfg.multi_node = -1;
  b.s.d.user_name = new_caller ? "A NEW FACE" : "player number " + std::to_string(kBigMonth - 1);
  const RecordNumber expected = new_caller ? kBigMonth + 1 : kBigMonth;
  for (auto _ : state) {
    state.PauseTiming();
    fs::resize_file("RATLBONE.DAT", full);
    state.ResumeTiming();
    Game g(b.s);
    month_maintenance(g);
    load_player(g);
    if (g.player_recno != expected) state.SkipWithError("wrong record");
  }
}

void BM_NewCallerOf100000(benchmark::State& state) { title_to_menu_of_big_month(state, true); }
BENCHMARK(BM_NewCallerOf100000)->Unit(benchmark::kMillisecond);

void BM_ReturningCallerOf100000(benchmark::State& state) { title_to_menu_of_big_month(state, false); }
BENCHMARK(BM_ReturningCallerOf100000)->Unit(benchmark::kMillisecond);

void BM_RolloverOf100000(benchmark::State& state) { rollover_of(state, kBigMonth, true); }
BENCHMARK(BM_RolloverOf100000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BulletinsOf100000(benchmark::State& state) { bulletins_of(state, kBigMonth); }
BENCHMARK(BM_BulletinsOf100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
