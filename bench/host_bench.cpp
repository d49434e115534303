// 100, then 1,000 callers through ratlbone-host at once, behind systemd-socket-activate
// on a loopback port, each signing up as a raw caller and going on to the
// door's opening menu (answering the door's terminal queries as a UTF-8
// terminal does): how many got there, the 95th-percentile time from
// connecting to the first screen (the title), then the CPU all hosts and
// doors use in 10 s at the menu, and the memory each call takes (PSS of its
// host and door, so shared pages are shared out, not counted each time).
// Then 200 boards' callers over rlogin the same way: the handshake instead
// of a sign-up, so no password hash to wait for.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "e2e/support/servers.h"
#include "host/guard.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRloginCallers = 200;

struct Call {
  int fd = -1;
  int step = 0;  // 0 name, 1 password, 2 again, 3 title, 4 menu, 5 done
  std::string in;
  size_t seen = 0;  // where the next prompt is looked for
  size_t asked = 0;  // where the next terminal query is looked for
  int answered = 0;
  bool greeted = false;  // rlogin: the handshake is sent
  Clock::time_point start, title;
};

using e2e::read_whole;

// A fresh folder with the door's files, multi-node on (every caller's node
// shares one set of files) and the bench board trusted for rlogin.
std::string bench_folder(const char* pattern) {
  std::string tmpl = pattern;
  const std::string dir = ::mkdtemp(tmpl.data());
  for (const char* f : {"RATLBONE.SLB", "RATLBONE.HPS", "RATLBONE.CFG"})
    fs::copy_file(fs::path(RB_ASSET_DIR) / f, fs::path(dir) / f);
  std::string cfg = read_whole(dir + "/RATLBONE.CFG");
  const size_t eol = cfg.find('\n');
  cfg[cfg.find_first_not_of(" ", eol + 1)] = 'Y';
  std::ofstream(dir + "/RATLBONE.CFG", std::ios::binary) << cfg;
  const std::string boards = dir + "/RATLBONE.BRD";
  std::ofstream(boards) << "BENCH bench-board-key 127.0.0.1 The Bench Board\n";
  fs::permissions(boards, fs::perms::owner_read | fs::perms::owner_write);
  return dir;
}

// ratlbone-host behind systemd-socket-activate on a loopback port, in a
// process group of its own; back once the listener says it listens.
pid_t start_listener(int port, const std::string& log, const char* via, int nodes, const std::string& dir) {
  std::vector<std::string> args{"/usr/bin/systemd-socket-activate", "--inetd", "-a", "-l",
                                "127.0.0.1:" + std::to_string(port)};
  // The starter hands the host only TERM, PATH and HOME: the run's time zone
  // goes on to it, as the machine's own would.
  if (std::getenv("TZ")) args.insert(args.end(), {"-E", "TZ"});
  args.insert(args.end(), {RB_HOST_BINARY, "--via", via, "--nodes", std::to_string(nodes), dir});
  const pid_t listener = e2e::spawn_in_group(args, log, /*append=*/true);
  for (int i = 0; i < 500 && read_whole(log).find("Listening on") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return listener;
}

// Reads what has come on a call and answers the door's cursor queries (it
// asks where the cursor is to learn whether the terminal draws UTF-8; a
// UTF-8 terminal moves one column per character). False once the call has
// closed.
bool take_in(Call& c) {
  char buf[65536];
  ssize_t n;
  while ((n = ::recv(c.fd, buf, sizeof buf, 0)) > 0) c.in.append(buf, static_cast<size_t>(n));
  if (n == 0) {
    ::close(c.fd);
    c.fd = -1;
    return false;
  }
  for (size_t at; (at = c.in.find("\x1b[6n", c.asked)) != std::string::npos;) {
    c.asked = at + 4;
    char report[24];
    std::snprintf(report, sizeof report, "\x1b[1;%dR", 1 + c.answered++);
    ::send(c.fd, report, std::strlen(report), MSG_NOSIGNAL);
  }
  return true;
}

// The hosts and doors of the listener's process group.
std::vector<int> calls_of(pid_t group) {
  std::vector<int> pids;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_whole(e.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    const std::string comm = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    long ppid, pgrp;
    rest >> state >> ppid >> pgrp;
    if (pgrp == group && (comm == "ratlbone-host" || comm == "ratlbone")) pids.push_back(std::stoi(name));
  }
  return pids;
}

// utime + stime of the processes, in seconds.
double cpu_of(const std::vector<int>& pids) {
  double ticks = 0;
  for (int pid : pids) {
    const std::string stat = read_whole("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string f;
    for (int i = 3; i <= 15; ++i) {
      rest >> f;
      if (i == 14 || i == 15) ticks += std::stod(f);
    }
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A field of smaps_rollup ("Pss:", "Rss:") summed over the processes, in KiB.
double rollup_kib(const std::vector<int>& pids, const std::string& field) {
  double kib = 0;
  for (int pid : pids) {
    std::istringstream s(read_whole("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    for (std::string line; std::getline(s, line);)
      if (line.rfind(field, 0) == 0) kib += std::stod(line.substr(field.size()));
  }
  return kib;
}

// A thousand callers need a thousand sockets here, and the listener as many.
// What the listener's hosts and doors cost over ten seconds at rest: their
// CPU (per cent of one core) and their memory (PSS and RSS, kiB).
struct AtRest {
  size_t processes;
  double cpu_percent, pss_kib, rss_kib;
};

AtRest at_rest(pid_t listener) {
  const std::vector<int> pids = calls_of(listener);
  const double cpu0 = cpu_of(pids);
  const auto w0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double cpu1 = cpu_of(pids);
  const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
  return {pids.size(), 100.0 * (cpu1 - cpu0) / wall, rollup_kib(pids, "Pss:"), rollup_kib(pids, "Rss:")};
}

void allow_open_files(rlim_t n) {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= n) return;
  r.rlim_cur = std::min(n, r.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &r);
}

// `callers` at once, signing up over raw, or (`rlogin`) brought by a board.
void callers_through_the_host(benchmark::State& state, int callers, bool rlogin) {
  allow_open_files(static_cast<rlim_t>(callers) * 4 + 64);
  for (auto _ : state) {
    const std::string dir = bench_folder("/tmp/rb-host-bench-XXXXXX");
    const int port = e2e::free_loopback_port();
    const std::string log = dir + "/listener.log";
    const pid_t listener = start_listener(port, log, rlogin ? "rlogin" : "raw", callers, dir);

    std::vector<Call> calls(callers);
    for (int i = 0; i < callers; ++i) {
      calls[i].start = Clock::now();
      calls[i].fd = e2e::dial_loopback(port);
      if (rlogin) calls[i].step = 3;  // no sign-up: the title comes first
    }
    const char* prompts[] = {"Name: ", "Password: ", "Password again: ", "Any Key", "THE TABLE IS OPEN"};
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    int at_menu = 0;
    while (at_menu < callers && Clock::now() < deadline) {
      std::vector<pollfd> p;
      for (auto& c : calls)
        if (c.fd >= 0 && c.step < 5) p.push_back({c.fd, POLLIN, 0});
      if (p.empty()) break;
      ::poll(p.data(), p.size(), 200);
      for (int i = 0; i < callers; ++i) {
        Call& c = calls[i];
        if (c.fd < 0 || c.step >= 5) continue;
        if (rlogin && !c.greeted) {
          // The board's client opens as soon as the connection is up.
          char hs[64];
          const int len = std::snprintf(hs, sizeof hs, "%cbench-board-key%cBench Caller %03d%cansi/38400%c", 0, 0, i,
                                        0, 0);
          if (::send(c.fd, hs, static_cast<size_t>(len), MSG_NOSIGNAL) == len) c.greeted = true;
        }
        if (!take_in(c)) continue;
        size_t at;
        while (c.step < 5 && (at = c.in.find(prompts[c.step], c.seen)) != std::string::npos) {
          c.seen = at + std::strlen(prompts[c.step]);
          char answer[32] = "";
          if (c.step == 0) {
            std::snprintf(answer, sizeof answer, "Bench Caller %04d\r", i);
          } else if (c.step <= 2) {
            std::snprintf(answer, sizeof answer, "bench-password\r");
          } else if (c.step == 3) {
            c.title = Clock::now();
            answer[0] = ' ';
            answer[1] = 0;
          } else {
            ++at_menu;
          }
          if (answer[0]) ::send(c.fd, answer, std::strlen(answer), MSG_NOSIGNAL);
          ++c.step;
        }
      }
    }
    std::vector<double> to_title;
    for (const Call& c : calls)
      if (c.step >= 4) to_title.push_back(std::chrono::duration<double, std::milli>(c.title - c.start).count());
    std::sort(to_title.begin(), to_title.end());

    // Everyone sits at the menu: what do the idle calls cost?
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const AtRest rest = at_rest(listener);

    state.counters["at_menu"] = at_menu;
    state.counters["processes"] = static_cast<double>(rest.processes);
    state.counters["p95_ms_to_title"] =
        to_title.empty() ? -1 : to_title[std::min(to_title.size() - 1, to_title.size() * 95 / 100)];
    state.counters["idle_cpu_percent"] = rest.cpu_percent;
    state.counters["mib_per_call"] = at_menu > 0 ? rest.pss_kib / 1024.0 / at_menu : -1;
    state.counters["rss_mib_per_call"] = at_menu > 0 ? rest.rss_kib / 1024.0 / at_menu : -1;

    for (Call& c : calls)
      if (c.fd >= 0) ::close(c.fd);
    e2e::stop_group(listener, std::chrono::seconds(2));
    if (at_menu < callers) std::fprintf(stderr, "listener's log:\n%s\n", read_whole(log).c_str());
    fs::remove_all(dir);
  }
}
void BM_HundredCallersThroughTheHost(benchmark::State& state) { callers_through_the_host(state, 100, false); }
void BM_ThousandCallersThroughTheHost(benchmark::State& state) { callers_through_the_host(state, 1000, false); }
BENCHMARK(BM_HundredCallersThroughTheHost)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThousandCallersThroughTheHost)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwoHundredRloginCallers(benchmark::State& state) { callers_through_the_host(state, kRloginCallers, true); }

// On demand (bench/run.sh --crowd): RB_BENCH_CROWD rlogin callers (10,000)
// arrive within 50 s and all sit at the menu; then the idle CPU and memory
// of the lot, the time one more caller takes to the title, and, once all
// have hung up, the player file: one whole record each.
std::string crowd_name(int i) {
  char n[32];
  std::snprintf(n, sizeof n, "Crowd %05d", i);
  return n;
}

// MemAvailable, in GiB.
double available_gib() {
  std::istringstream s(read_whole("/proc/meminfo"));
  for (std::string line; std::getline(s, line);)
    if (line.rfind("MemAvailable:", 0) == 0) return std::stod(line.substr(13)) / (1024.0 * 1024.0);
  return 1e9;
}
constexpr double kMemoryFloorGib = 4;

void crowd_of_rlogin_callers(benchmark::State& state, int callers) {
  allow_open_files(static_cast<rlim_t>(callers) * 2 + 256);
  for (auto _ : state) {
    const std::string dir = bench_folder("/tmp/rb-host-crowd-XXXXXX");
    const int port = e2e::free_loopback_port();
    const std::string log = dir + "/listener.log";
    const pid_t listener = start_listener(port, log, "rlogin", callers + 1, dir);

    // Each call: connect, handshake, answer the door's queries, a key at
    // the title, then the menu.
    std::vector<Call> calls(callers + 1);
    auto dial = [&](int i) {
      Call& c = calls[i];
      c.start = Clock::now();
      c.fd = e2e::dial_loopback(port);
      c.step = 3;
      std::string hs = std::string(1, '\0') + "bench-board-key" + '\0' + crowd_name(i) + '\0' + "ansi/38400" + '\0';
      if (c.fd >= 0 && ::send(c.fd, hs.data(), hs.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hs.size()))
        c.greeted = true;
    };
    auto pump = [&](int first, int last, int& at_menu) {
      std::vector<pollfd> p;
      std::vector<int> who;
      for (int i = first; i < last; ++i)
        if (calls[i].fd >= 0 && calls[i].step < 5) {
          p.push_back({calls[i].fd, POLLIN, 0});
          who.push_back(i);
        }
      if (p.empty()) return;
      ::poll(p.data(), p.size(), 100);
      for (size_t k = 0; k < p.size(); ++k) {
        if (!p[k].revents) continue;
        Call& c = calls[who[k]];
        if (!take_in(c)) continue;
        if (c.step == 3 && c.in.find("Any Key", c.seen) != std::string::npos) {
          c.title = Clock::now();
          ::send(c.fd, " ", 1, MSG_NOSIGNAL);
          c.step = 4;
        }
        if (c.step == 4 && c.in.find("THE TABLE IS OPEN") != std::string::npos) {
          c.step = 5;
          ++at_menu;
          c.in.clear();  // nothing more is looked for
        }
      }
    };
    // Arrivals spread evenly over 50 s. A machine running short of memory
    // stops the arrivals (the shortfall shows as callers not at the menu)
    // rather than have the kernel kill what else runs on it.
    const auto t0 = Clock::now();
    const double spread = 50.0;
    int dialled = 0, at_menu = 0;
    bool short_of_memory = false;
    const auto deadline = t0 + std::chrono::seconds(180);
    auto last_look = t0;
    while (at_menu < callers && Clock::now() < deadline && !short_of_memory) {
      const double t = std::chrono::duration<double>(Clock::now() - t0).count();
      const int due = std::min(callers, static_cast<int>(callers * t / spread) + 1);
      while (dialled < due) dial(dialled++);
      pump(0, dialled, at_menu);
      if (Clock::now() - last_look > std::chrono::seconds(1)) {
        last_look = Clock::now();
        short_of_memory = available_gib() < kMemoryFloorGib;
      }
    }
    const double seated_s = std::chrono::duration<double>(Clock::now() - t0).count();

    // All seated: what does the crowd cost at rest?
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const AtRest rest = at_rest(listener);

    // One more caller.
    int one_more = 0;
    dial(callers);
    const auto late = Clock::now() + std::chrono::seconds(60);
    while (calls[callers].step < 5 && calls[callers].fd >= 0 && Clock::now() < late) pump(callers, callers + 1, one_more);
    const double next_ms = calls[callers].step >= 4
                               ? std::chrono::duration<double, std::milli>(calls[callers].title - calls[callers].start).count()
                               : -1;

    // Everyone hangs up at the menu, 200 a second (ten thousand doors
    // saving at one instant each read the whole player file: more memory
    // than a machine of this size has); the doors save and end.
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].fd >= 0) ::close(calls[i].fd);
      if (i % 20 == 19) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto gone = Clock::now() + std::chrono::seconds(180);
    while (!calls_of(listener).empty() && Clock::now() < gone) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string dat = read_whole(dir + "/RATLBONE.DAT");
    std::vector<std::string> names;
    for (size_t at = 0; at + 570 <= dat.size(); at += 570) {
      std::string n = dat.substr(at, 30);
      while (!n.empty() && n.back() == ' ') n.pop_back();
      names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    int whole = 0;
    for (int i = 0; i <= callers; ++i) {
      std::string want = "[BENCH]" + crowd_name(i);
      for (char& ch : want) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      whole += std::binary_search(names.begin(), names.end(), want);
    }
    const bool sound = dat.size() % 570 == 0 && names.size() == static_cast<size_t>(callers + 1) &&
                       whole == callers + 1;

    state.counters["at_menu"] = at_menu;
    state.counters["seated_s"] = seated_s;
    state.counters["idle_cpu_percent"] = rest.cpu_percent;
    state.counters["mib_per_call"] = at_menu > 0 ? rest.pss_kib / 1024.0 / at_menu : -1;
    state.counters["next_ms_to_title"] = next_ms;
    state.counters["records_whole"] = sound ? 1 : 0;
    state.counters["records"] = static_cast<double>(names.size());
    state.counters["stopped_short_of_memory"] = short_of_memory ? 1 : 0;

    e2e::stop_group(listener, std::chrono::seconds(2));
    if (at_menu < callers || !sound) {
      const std::string l = read_whole(log);
      std::fprintf(stderr, "listener's log (last 4000 bytes):\n%s\n", l.substr(l.size() > 4000 ? l.size() - 4000 : 0).c_str());
    }
    fs::remove_all(dir);
  }
}

const bool kCrowdRegistered = [] {
  const char* n = std::getenv("RB_BENCH_CROWD");
  if (!n || std::atoi(n) <= 0) return false;
  const int callers = std::atoi(n);
  benchmark::RegisterBenchmark("BM_TenThousandRloginCallers",
                               [callers](benchmark::State& st) { crowd_of_rlogin_callers(st, callers); })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();
BENCHMARK(BM_TwoHundredRloginCallers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the guard adds to a sign-in (a host opening RATLBONE.TRY, letting a
// password through and taking its count back), with the file empty and
// with 100,000 addresses' wrong tries in it.
void BM_GuardSignIn(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("rb-guard-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string lock = (dir / "RATLBONE.ACC.LCK").string();
  const int64_t now = 1'800'000'000;
  {
    rb::host::Guard g(dir.string(), lock, {});
    sqlite3* db = nullptr;
    sqlite3_open((dir / rb::host::Guard::kFileName).c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO wrong(name, net, known, at) VALUES('', ?, 0, ?)", -1, &s, nullptr);
    for (int64_t i = 0; i < state.range(0); ++i) {
      const std::string net = "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                              std::to_string(i & 255);
      sqlite3_bind_text(s, 1, net.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(s, 2, now - i % 600);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  for (auto _ : state) {
    rb::host::Guard g(dir.string(), lock, {});
    const rb::host::Admission a = g.admit("Ann Able", "192.0.2.7", now);
    g.right(a, now);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_GuardSignIn)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
