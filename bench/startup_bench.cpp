// Start-up as the sysop sees it: from the exec of `ratlbone LOCAL` in a
// prepared node directory until the title screen's key prompt has reached the
// console, which is a pipe here. Each run gets a fresh directory (no player
// file, no champions yet), the way a new installation starts. And a crowd:
// 200 nodes of one multi-node installation, each with a new player, who
// press their key at the title together; the time from the key to the
// opening menu is what the nodes' waits for each other's files cost.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/support/crowd.h"

namespace {

namespace fs = std::filesystem;

// The door of the same build, beside its assets directory.
std::string door_binary() {
  if (const char* p = std::getenv("RB_DOOR_BINARY"); p && *p) return p;
  return (fs::path(RB_ASSET_DIR).parent_path() / "ratlbone").string();
}

struct NodeDir {
  NodeDir() {
    std::string tmpl = (fs::temp_directory_path() / "rbstart-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path = tmpl;
    for (const char* name : {"RATLBONE.SLB", "RATLBONE.HPS"}) {
      const fs::path from = fs::path(RB_ASSET_DIR) / name;
      if (fs::exists(from)) fs::copy_file(from, path / name);
    }
    std::ofstream cfg(path / "RATLBONE.CFG", std::ios::binary);
    const char* lines[] = {"1", "N", "The Rusty Anchor BBS", "Sam Sysop", "DOOR.SYS", "./",
                           "LOG", "SCORES.ASC", "SCORES.ANS", "Wildcat", "For the crew",
                           "5", "2", "20"};
    for (const char* l : lines) cfg << l << "\r\n";
  }
  ~NodeDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

bool shows(const std::string& out, const std::string& squeezed_text) {
  return e2e::squeezed(out).find(squeezed_text) != std::string::npos;
}

// One start: returns the seconds until the prompt shows, or a negative value.
double time_one_start(const std::string& binary, const fs::path& dir, std::string* why) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(binary.c_str(), binary.c_str(), "LOCAL", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::string got;
  double seconds = -1;
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (spent > 10) {
      *why = "no title prompt within 10 s";
      break;
    }
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) {
      *why = "the door ended before its title prompt";
      break;
    }
    got.append(buf, static_cast<size_t>(n));
    if (shows(got, "PressAnyKey")) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      break;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(in[1]);
  close(out[0]);
  return seconds;
}

void BM_StartToTitle(benchmark::State& state) {
  const std::string binary = door_binary();
  if (access(binary.c_str(), X_OK) != 0) {
    state.SkipWithError(("no door binary at " + binary).c_str());
    return;
  }
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NodeDir node;
    state.ResumeTiming();
    std::string why;
    const double s = time_one_start(binary, node.path, &why);
    if (s < 0) {
      state.SkipWithError(why.c_str());
      break;
    }
    total += s;
    state.SetIterationTime(s);
  }
  state.counters["ms_to_title"] =
      state.iterations() ? 1000 * total / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(BM_StartToTitle)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// RB_CROWD=n runs the first crowd with n doors instead of 200.
int crowd_size(int doors) {
  const char* n = std::getenv("RB_CROWD");
  return doors == 200 && n && std::atoi(n) > 0 ? std::atoi(n) : doors;
}

// Two pipes a door: a crowd of thousands needs more descriptors than the
// usual soft limit.
void allow_descriptors(int doors) {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return;
  const rlim_t want = static_cast<rlim_t>(doors) * 2 + 256;
  if (r.rlim_cur < want) {
    r.rlim_cur = std::min(want, r.rlim_max);
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

// One door of the crowd, and when its caller pressed the title's key and
// how long the menu took after it.
struct CrowdDoor : e2e::CrowdDoor {
  double key_at = 0, menu_after = -1;
};

CrowdDoor start_crowd_door(const std::string& binary, const fs::path& dir, int k) {
  CrowdDoor d{e2e::start_crowd_door(binary, dir.string(), k)};
  if (d.pid < 0) throw std::runtime_error("pipe");
  return d;
}

void new_players_arrive_together(benchmark::State& state, int doors) {
  const std::string binary = door_binary();
  if (access(binary.c_str(), X_OK) != 0) {
    state.SkipWithError(("no door binary at " + binary).c_str());
    return;
  }
  const int kCrowd = crowd_size(doors);
  allow_descriptors(kCrowd);
  std::vector<double> waits;
  for (auto _ : state) {
    NodeDir node;
    {
      std::ofstream cfg(node.path / "RATLBONE.CFG", std::ios::binary);
      const char* lines[] = {"1", "Y", "The Rusty Anchor BBS", "Sam Sysop", "DOOR.SYS", "./NODE%RBNODE%/",
                             "LOG", "SCORES.ASC", "SCORES.ANS", "Wildcat", "For the crew", "5", "2", "20"};
      for (const char* l : lines) cfg << l << "\r\n";
    }
    for (int k = 1; k <= kCrowd; ++k) {
      const fs::path dir = node.path / ("NODE" + std::to_string(k));
      fs::create_directory(dir);
      std::ofstream drop(dir / "DOOR.SYS", std::ios::binary);
      // A caller on COM1 with 60 minutes and colour.
      for (int line = 1; line <= 36; ++line) {
        std::string v = line == 1 ? "COM1:" : line == 2 ? "38400" : line == 10 ? "NEW PLAYER " + std::to_string(k)
                        : line == 19 ? "60" : line == 20 ? "GR" : "";
        drop << v << "\r\n";
      }
    }
    std::vector<CrowdDoor> doors;
    for (int k = 1; k <= kCrowd; ++k) doors.push_back(start_crowd_door(binary, node.path, k));
    e2e::read_until_shown(doors, "PressAnyKey", 30);
    const auto t0 = std::chrono::steady_clock::now();
    for (CrowdDoor& d : doors) {
      d.key_at = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (write(d.in, " ", 1) != 1) d.key_at = -1;
    }
    e2e::read_until_shown(doors, "Press1,2,3,4orA", 30, [&](CrowdDoor& d) {
      d.menu_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() - d.key_at;
    });
    for (CrowdDoor& d : doors) {
      if (d.menu_after >= 0) waits.push_back(d.menu_after);
      kill(d.pid, SIGKILL);
      waitpid(d.pid, nullptr, 0);
      close(d.in);
      close(d.out);
    }
  }
  std::sort(waits.begin(), waits.end());
  state.counters["at_menu"] = static_cast<double>(waits.size());
  if (!waits.empty()) {
    state.counters["p95_ms_title_to_menu"] = 1000 * waits[(waits.size() * 95 + 99) / 100 - 1];
    state.counters["max_ms_title_to_menu"] = 1000 * waits.back();
  }
}
void BM_NewPlayersArriveTogether(benchmark::State& state) { new_players_arrive_together(state, 200); }
void BM_ThousandNewPlayersArriveTogether(benchmark::State& state) { new_players_arrive_together(state, 1000); }
void BM_ThreeThousandNewPlayersArriveTogether(benchmark::State& state) {
  new_players_arrive_together(state, 3000);
}
BENCHMARK(BM_NewPlayersArriveTogether)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThousandNewPlayersArriveTogether)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeThousandNewPlayersArriveTogether)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
