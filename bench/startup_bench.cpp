// Start-up as the sysop sees it: from the exec of `ratlbone LOCAL` in a
// prepared node directory until the title screen's key prompt has reached the
// console, which is a pipe here. Each run gets a fresh directory (no player
// file, no champions yet), the way a new installation starts.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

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

// What a terminal would show of the stream, roughly: escape sequences and
// blanks dropped, so a text drawn around skipped cells still reads whole.
bool shows(const std::string& out, const std::string& squeezed_text) {
  std::string plain;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b') {
      ++i;
      if (i < out.size() && out[i] == '[') {
        while (i + 1 < out.size() && !(out[i + 1] >= '@' && out[i + 1] <= '~')) ++i;
        ++i;
      }
      continue;
    }
    if (out[i] != ' ') plain += out[i];
  }
  return plain.find(squeezed_text) != std::string::npos;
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

}  // namespace

BENCHMARK_MAIN();
