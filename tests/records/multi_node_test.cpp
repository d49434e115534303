// Several nodes on the same files at once: real processes, real file locks.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include "door/session.h"
#include "game/table.h"
#include "platform/files.h"
#include "game/door_exit.h"
#include "game/player.h"
#include "records/standings.h"
#include "records/records_support.h"
#include "support/test_session.h"

namespace rb {
namespace {

constexpr int kNodes = 8;

// The door's one-second waits (lock retries, the maintenance wait) pass on a
// fake clock, but each gives the other processes a real tenth of a second
// to finish, enough for a loaded machine.
class NodeClock : public FakeClock {
 public:
  using FakeClock::FakeClock;
  bool wait(std::span<pollfd> fds, double seconds) override {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(std::min(seconds, 1.0) * 100000)));
    return FakeClock::wait(fds, seconds);
  }
};

// One node's session on fakes, in the current directory, which a forked
// child shares with the test (TestSession would make a directory of its own).
struct NodeSession {
  NodeSession(int year, int month, int day) : clock(year, month, day, 9 * 3600.0) {
    set_identity(s);
    s.d.local_mode = 0;
    s.d.port_open = -1;
    s.d.ansi_mode = 1;
    link.open = true;
    s.cfg.multi_node = -1;
    s.cfg.hands_per_day = 3;
    s.cfg.ansi_bulletin = "SCORES.ANS";
    s.cfg.ascii_bulletin = "SCORES.ASC";
  }
  NodeClock clock;
  FakeLink link;
  ScriptedConsole console;
  ScriptedRandom random;
  Session s{console, link, clock, random};
};

// Forks the nodes; each runs `body` once all have started, and exits with its
// result (or 1 after an exception, which it reports on stderr).
std::vector<int> run_nodes(const std::function<int(int)>& body) {
  int gate[2];
  if (pipe(gate) != 0) throw std::runtime_error("pipe");
  std::vector<pid_t> pids;
  for (int n = 0; n < kNodes; ++n) {
    pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      int rc = 1;
      try {
        rc = body(n);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "node %d: %s\n", n, e.what());
      } catch (const SessionEnd& e) {
        std::fprintf(stderr, "node %d: session ended, reason %d\n", n, e.reason);
      } catch (...) {
        std::fprintf(stderr, "node %d: stopped\n", n);
      }
      _exit(rc);
    }
    pids.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // all go at once
  std::vector<int> codes;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
  }
  return codes;
}

std::map<std::string, int> names_in(const std::string& image) {
  std::map<std::string, int> seen;
  for (size_t i = 0; i + kPlayerRecordSize <= image.size(); i += kPlayerRecordSize)
    ++seen[image.substr(i, 30)];
  return seen;
}

constexpr int kPlayers = 16;

TEST(MultiNode, NodesShareThePlayerFileAndCloseTheMonthOnce) {
  test::TempDir dir;
  test::write_blank_library(dir, {{34, "ROLLOVER"}});
  PlayerRecord old;
  old.player_name = fixed_text("LAST MONTH", 30);
  dir.write("RATLBONE.DAT", old.encode());  // no champion file yet: a first run

  // March: every node starts sessions for overlapping players; the first
  // sessions make the champion file, and new players are created while the
  // other nodes play (in the same instant: the next test).
  auto march = run_nodes([](int n) {
    NodeSession node(2026, 3, 9);
    for (int i = 0; i < 30; ++i) {
      node.s.d.user_name = "PLAYER " + std::to_string((n * 5 + i) % kPlayers);
      Game g(node.s);
      month_maintenance(g);
      load_player(g);
      g.t.money = 100 + n * 10 + i;
      g.t.day_score = i;
      save_player(g);
      update_champions(g);
      if (i % 10 == 9) write_bulletins(g.s);
    }
    return 0;
  });
  for (int n = 0; n < kNodes; ++n) EXPECT_EQ(march[n], 0) << "node " << n;

  const std::string image = dir.read("RATLBONE.DAT");
  ASSERT_EQ(image.size() % kPlayerRecordSize, 0u);
  const auto seen = names_in(image);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kPlayers));
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(seen.count(fixed_text("LAST MONTH", 30)), 0u);
  const ChampionRecord march_champs = ChampionRecord::decode(dir.read("RATLBONE.CHP"));
  EXPECT_EQ(march_champs.last_champ_date, "03-01-2026");
  EXPECT_EQ(march_champs.maint_day, 9);
  EXPECT_EQ(dir.read("SCORES.ASC").substr(dir.read("SCORES.ASC").size() - 81),
            std::string(79, '\xdf') + "\r\n");

  size_t top = 0;
  for (size_t i = 1; i < image.size() / kPlayerRecordSize; ++i)
    if (PlayerRecord::decode(image.substr(i * kPlayerRecordSize)).month_score >
        PlayerRecord::decode(image.substr(top * kPlayerRecordSize)).month_score)
      top = i;

  // April: all nodes start a session at once; exactly one closes March.
  auto april = run_nodes([](int n) {
    NodeSession node(2026, 4, 2);
    Game g(node.s);
    month_maintenance(g);
    const bool rolled = node.link.sent.find("ROLLOVER") != std::string::npos;
    node.s.d.user_name = "APRIL " + std::to_string(n % 4);
    load_player(g);
    save_player(g);
    return rolled ? 10 : 0;
  });
  int rollovers = 0;
  for (int n = 0; n < kNodes; ++n) {
    EXPECT_TRUE(april[n] == 0 || april[n] == 10) << "node " << n << " exit " << april[n];
    rollovers += april[n] == 10;
  }
  EXPECT_EQ(rollovers, 1);

  const ChampionRecord c = ChampionRecord::decode(dir.read("RATLBONE.CHP"));
  EXPECT_EQ(c.last_champ_date, "04-02-2026");
  EXPECT_EQ(c.last_champ_name, image.substr(top * kPlayerRecordSize, 30));
  EXPECT_EQ(dir.read("RATLBONE.RES").size(), kPlayers * kResultRecordSize);
  const auto april_seen = names_in(dir.read("RATLBONE.DAT"));
  EXPECT_EQ(april_seen.size(), 4u);
  for (const auto& [name, count] : april_seen) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(dir.read("RATLBONE.DAT").size(), 4 * kPlayerRecordSize);
  EXPECT_FALSE(dir.exists("RATLBONE.TMP"));
}

// New players created in the same instant, round after round: two nodes
// each for the same name, and the names between them different. The search
// and the append of one node must not interleave with another's, or one
// player overwrites another's new record or a caller gets two.
TEST(MultiNode, NodesCreatingNewPlayersAtOnceKeepEveryOneOnce) {
  test::TempDir dir;
  test::write_blank_library(dir, {{34, "ROLLOVER"}});
  {
    NodeSession first(2026, 3, 9);
    Game g(first.s);
    month_maintenance(g);
  }
  // A barrier the forked nodes share: each round starts in all at once.
  void* shared = ::mmap(nullptr, sizeof(pthread_barrier_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* barrier = static_cast<pthread_barrier_t*>(shared);
  pthread_barrierattr_t attr;
  pthread_barrierattr_init(&attr);
  pthread_barrierattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  ASSERT_EQ(pthread_barrier_init(barrier, &attr, kNodes), 0);
  constexpr int kRounds = 30;

  constexpr int kNames = kNodes / 2;
  auto codes = run_nodes([barrier](int n) {
    NodeSession node(2026, 3, 9);
    for (int r = 0; r < kRounds; ++r) {
      node.s.d.user_name = "NEWCOMER " + std::to_string(r) + "-" + std::to_string(n % kNames);
      Game g(node.s);
      month_maintenance(g);
      pthread_barrier_wait(barrier);
      load_player(g);
      save_player(g);
    }
    return 0;
  });
  pthread_barrier_destroy(barrier);
  ::munmap(shared, sizeof(pthread_barrier_t));
  for (int n = 0; n < kNodes; ++n) EXPECT_EQ(codes[n], 0) << "node " << n;

  const std::string image = dir.read("RATLBONE.DAT");
  EXPECT_EQ(image.size(), kRounds * kNames * kPlayerRecordSize);
  const auto seen = names_in(image);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kRounds * kNames));
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

}  // namespace
}  // namespace rb
