// A thousand new players whose doors start at once in one multi-node folder,
// every caller on the door's standard input and output (pipes, as a BBS hands
// a FOSSIL door its caller), all pressing the title's key together. Every one
// reaches the opening menu and is in the player file once; the day's work is
// done once: in a new month the closed month's results and champion are the
// ones its own players left. Then they all hang up together, and every
// session leaves one whole entry in the activity log.
#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/crowd.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/node_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using rb::fixed_text;
using rb::to_fixed;

constexpr int kDoors = 1000;

std::string today_text(int month_offset = 0) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  t.tm_mon += month_offset;
  t.tm_mday = 1;
  std::mktime(&t);
  char buf[16];
  std::strftime(buf, sizeof buf, "%m-%d-%Y", &t);
  return buf;
}

struct Scene {
  const char* name;
  bool new_month;  // a folder whose month has ended
  bool held;       // a new day whose work another node is doing meanwhile
};

// How many locks are waited for on the file with inode `ino` (the kernel's
// list: a waiting request is shown with "->").
int waiting_on(ino_t ino) {
  std::ifstream in("/proc/locks");
  if (!in) return -errno;
  const std::string tail = ":" + std::to_string(ino) + " ";
  int n = 0;
  for (std::string line; std::getline(in, line);)
    n += line.find("->") != std::string::npos && line.find(tail) != std::string::npos;
  return n;
}

class Crowd : public ::testing::TestWithParam<Scene> {};

TEST_P(Crowd, EveryNewPlayerReachesTheMenuOnceAndTheDaysWorkIsDoneOnce) {
  NodeDir node;
  ConfigLines cfg = node.config();
  set_up_nodes(node, cfg, kDoors, 5);
  for (int k = 1; k <= kDoors; ++k)
    node.write_lines("NODE" + std::to_string(k) + "/DOOR.SYS",
                     {"COM1:", "38400", "", "", "", "", "", "", "", "NEW PLAYER " + std::to_string(k), "", "", "",
                      "", "", "", "", "", "60", "GR", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                      "", ""});
  // Last month's players: ANNE its champion, and the day champion of the
  // 3rd. Its maintenance last ran on a day of the month that is not today.
  const std::string last_month = today_text(-1);
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  const int16_t other_day = static_cast<int16_t>(t.tm_mday % 28 + 1);
  if (GetParam().new_month) {
    rb::ChampionRecord c = month_champions(last_month, other_day);
    set_day_champion(c, 3, 2, "ANNE", to_fixed(900));
    node.write_file("RATLBONE.CHP", c.encode());
    node.write_file("RATLBONE.DAT", month_player("BERT", 400, 3, last_month).encode() +
                                        month_player("ANNE", 900, 3, last_month).encode() +
                                        month_player("CARL", 0, 3, last_month).encode());
  }

  // Another node (of any build) at the day's work: its lock file, held.
  const std::string lock_line = "Temp File For Multi-Node Maintenance.\r\n";
  int held = -1;
  if (GetParam().held) {
    node.write_file("RATLBONE.CHP", month_champions(today_text(), other_day).encode());
    held = ::open(node.file("RATLBONE.TMP").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &fl), 0);
    ASSERT_EQ(write(held, lock_line.data(), lock_line.size()), static_cast<ssize_t>(lock_line.size()));
  }

  std::vector<CrowdDoor> doors;
  for (int k = 1; k <= kDoors; ++k) doors.push_back(start_crowd_door(RB_BINARY, node.path(), k));
  ASSERT_EQ(read_until_shown(doors, "PressAnyKey", 120), kDoors);
  for (CrowdDoor& d : doors) ASSERT_EQ(write(d.in, " ", 1), 1);
  if (held >= 0) {
    // Every door sleeps in the lock's queue, none tries again and again;
    // then the other node records the day and lets go.
    struct stat st {};
    ASSERT_EQ(fstat(held, &st), 0);
    // (Each wait is renewed every second, so the count is taken at its height.)
    const auto t0 = std::chrono::steady_clock::now();
    int most = 0, looks = 0, unread = 0;
    while (most < kDoors && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60)) {
      const int n = waiting_on(st.st_ino);
      ++looks;
      if (n < 0) unread = n;
      most = std::max(most, n);
      if (most < kDoors) poll(nullptr, 0, 20);
    }
    // (The kernel may list a waiter more than once.)
    EXPECT_GE(most, kDoors) << looks << " looks, last unreadable " << unread << "; log: "
                            << node.read_file("RATLBONE.LOG").substr(0, 300) << "\nerrors: " << node.error_log();
    const std::time_t now_t = std::time(nullptr);
    std::tm today{};
    localtime_r(&now_t, &today);
    node.write_file("RATLBONE.CHP",
                    month_champions(today_text(), static_cast<int16_t>(today.tm_mday)).encode());
    ::unlink(node.file("RATLBONE.TMP").c_str());
    ::close(held);
  }
  const int at_menu = read_until_shown(doors, "Press1,2,3,4orA", 120);
  // All hang up together.
  for (CrowdDoor& d : doors) close(d.in);
  read_until_shown(doors, "\x01never shown", 180);
  int ended_well = 0;
  for (CrowdDoor& d : doors) {
    int status = -1;
    waitpid(d.pid, &status, 0);
    ended_well += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    close(d.out);
  }
  EXPECT_EQ(at_menu, kDoors);
  EXPECT_EQ(ended_well, kDoors);
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
  EXPECT_FALSE(node.exists("RATLBONE.TMP"));

  std::map<std::string, int> seen;
  for (const rb::PlayerRecord& p : node.players()) ++seen[p.player_name];
  EXPECT_EQ(seen.size(), static_cast<size_t>(kDoors));
  for (int k = 1; k <= kDoors; ++k)
    EXPECT_EQ(seen[fixed_text("NEW PLAYER " + std::to_string(k), 30)], 1) << k;

  const rb::ChampionRecord c = rb::ChampionRecord::decode(node.read_file("RATLBONE.CHP"));
  if (GetParam().new_month) {
    // Closed once: a second rollover would have closed the new month's
    // players into the results and taken the champion from them. The
    // results keep the closed month's file order; ANNE won the 3rd.
    const std::string res = node.read_file("RATLBONE.RES");
    ASSERT_EQ(res.size(), 2 * rb::kResultRecordSize);
    const rb::ResultRecord bert = rb::ResultRecord::decode(res.substr(0, rb::kResultRecordSize));
    const rb::ResultRecord anne = rb::ResultRecord::decode(res.substr(rb::kResultRecordSize));
    EXPECT_EQ(bert.name, fixed_text("BERT", 30));
    EXPECT_EQ(anne.name, fixed_text("ANNE", 30));
    EXPECT_EQ(anne.days_won.substr(0, 2), "03");
    EXPECT_EQ(c.last_champ_name, fixed_text("ANNE", 30));
    EXPECT_EQ(c.last_champ_score, to_fixed(900));
    EXPECT_EQ(seen.count(fixed_text("ANNE", 30)), 0u);
  } else {
    EXPECT_FALSE(node.exists("RATLBONE.RES"));
  }
  if (!GetParam().new_month && !GetParam().held) {
    EXPECT_EQ(c.last_champ_name, fixed_text("No Champ", 30));
  }

  // One whole entry per session, each saying how it ended.
  const std::vector<std::string> log = node.log_lines();
  ASSERT_EQ(log.size(), static_cast<size_t>(3 * kDoors));
  for (size_t i = 0; i < log.size(); i += 3) {
    EXPECT_EQ(log[i], std::string(58, '='));
    EXPECT_EQ(log[i + 1].substr(0, 15), "IN: NEW PLAYER ");
    EXPECT_EQ(log[i + 2].substr(11), "Carrier Dropped") << log[i + 2];
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, Crowd,
                         ::testing::Values(Scene{"Fresh", false, false}, Scene{"NewMonth", true, false},
                                           Scene{"NewDayWhileAnotherNodeWorks", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
