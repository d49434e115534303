// Two machines sharing one door folder on a cluster file system: a
// GlusterFS volume made on a folder of the test's and mounted twice, as two
// machines mount it, each mount running its own nodes. Doors started at
// once on both mounts on the first day of a month close the old month once
// and keep every player once; the same players calling again through the
// other mount find their records.
//
// The test needs root (a FUSE mount) and the GlusterFS packages. Without
// either it skips, saying why; under CI=true it fails instead, since a
// cluster that cannot be set up there would otherwise pass unseen. A
// glusterd that will not start or a volume that will not mount is reported
// the same way, with the daemon's log: on a CI machine that is a machine
// fault to be mended, not a pass.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/game_view.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "e2e/support/tools.h"

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;
using rb::fixed_text;
using rb::to_fixed;

constexpr int kNodesPerMount = 3;
// The client mount the sysop guide gives for a shared door folder.
constexpr const char* kMountOptions = "direct-io-mode=enable,entry-timeout=0,attribute-timeout=0,negative-timeout=0";
constexpr int kNodes = 2 * kNodesPerMount;

// A command's status and what it printed (both streams).
struct Ran {
  int status = -1;
  std::string out;
};

Ran run(const std::string& command) {
  Ran r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A glusterd of the test's own (its state in a folder of the test's), one
// volume on a brick in that folder, mounted twice. Everything is taken down
// by the destructor, whatever state the set-up reached.
class Cluster {
 public:
  Cluster() {
    char tmpl[] = "/tmp/rb-gluster-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    root_ = tmpl;
    for (const char* d : {"state", "brick", "one", "two"}) fs::create_directories(root_ + "/" + d);
    volume_ = "rb" + std::to_string(::getpid());
  }

  ~Cluster() {
    for (const std::string& m : mounted_) ::umount2(m.c_str(), MNT_DETACH);
    if (created_) {
      run("gluster --mode=script volume stop " + volume_ + " force");
      run("gluster --mode=script volume delete " + volume_);
    }
    if (glusterd_ > 0) {
      ::kill(glusterd_, SIGTERM);
      ::waitpid(glusterd_, nullptr, 0);
    }
    // A brick server the stop left running outlives glusterd: it is found
    // by its pid file and ended only while it still serves this test's brick.
    std::error_code ec;
    for (fs::recursive_directory_iterator e(root_ + "/state", fs::directory_options::skip_permission_denied, ec), end;
         !ec && e != end; e.increment(ec)) {
      if (e->path().extension() != ".pid") continue;
      const pid_t pid = static_cast<pid_t>(std::atol(read_text(e->path()).c_str()));
      if (pid <= 1) continue;
      std::string cmdline = read_text("/proc/" + std::to_string(pid) + "/cmdline");
      if (cmdline.find(root_ + "/brick") != std::string::npos) ::kill(pid, SIGKILL);
    }
    if (!root_.empty()) fs::remove_all(root_, ec);
    if (lock_ >= 0) ::close(lock_);
  }

  // Brings the cluster up; "" when it is up, otherwise why not.
  std::string start() {
    if (root_.empty()) return "no scratch folder";
    // glusterd listens on its fixed port and keeps its sockets in /run: one
    // cluster at a time on this machine.
    lock_ = ::open("/tmp/rb-gluster-e2e.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) return "the cluster lock could not be taken";
    // A machine whose package started its own glusterd (a CI machine with
    // systemd): the test's volume is made, and removed, on that one.
    if (run("pidof glusterd").status == 0) return make_volume();
    std::ifstream in("/etc/glusterfs/glusterd.vol");
    std::stringstream vol;
    vol << in.rdbuf();
    std::string text = vol.str();
    const std::string from = "/var/lib/glusterd";
    if (size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), root_ + "/state");
    else return "/etc/glusterfs/glusterd.vol names no working directory";
    std::ofstream(root_ + "/glusterd.vol") << text;

    const std::string volfile = root_ + "/glusterd.vol";
    const std::string log = root_ + "/glusterd.log";
    std::vector<std::string> args = {"/usr/sbin/glusterd", "-N", "-f", volfile, "-l", log};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&glusterd_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      glusterd_ = -1;
      return "glusterd could not be started";
    }
    // Ready when it answers its command line; it says so within seconds, or
    // it has ended.
    Ran list;
    for (int i = 0; i < 600; ++i) {
      if (::waitpid(glusterd_, nullptr, WNOHANG) == glusterd_) {
        glusterd_ = -1;
        return "glusterd ended at once:\n" + read_text(log);
      }
      list = run("gluster --mode=script volume list");
      if (list.status == 0) break;
      ::usleep(100 * 1000);
    }
    if (list.status != 0) return "glusterd never answered: " + list.out + read_text(log);
    return make_volume();
  }

  // The volume as the first machine and the second see it.
  std::string one() const { return root_ + "/one"; }
  std::string two() const { return root_ + "/two"; }

 private:
  std::string make_volume() {
    // The brick by the machine's name, or where that does not resolve (a
    // bare CI container) by its first address; "force" since it sits on the
    // root file system.
    Ran r;
    for (const char* host : {"$(hostname)", "$(hostname -I | cut -d' ' -f1)"}) {
      r = run("gluster --mode=script volume create " + volume_ + " " + host + ":" + root_ + "/brick force");
      if (r.status == 0) break;
    }
    if (r.status != 0) return "volume create: " + r.out;
    created_ = true;
    // Locks are shared by every client, but the client's caches are not:
    // the sysop guide has a shared folder's volume keep none, so what one
    // machine wrote under a lock is what the other reads under it.
    for (const char* off : {"write-behind", "stat-prefetch", "quick-read", "read-ahead", "io-cache", "open-behind",
                            "readdir-ahead"}) {
      r = run("gluster --mode=script volume set " + volume_ + " performance." + off + " off");
      if (r.status != 0) return std::string("volume set performance.") + off + ": " + r.out;
    }
    r = run("gluster --mode=script volume start " + volume_);
    if (r.status != 0) return "volume start: " + r.out;
    for (const char* m : {"one", "two"}) {
      const std::string at = root_ + "/" + m;
      // Nor does the kernel keep pages or names of the volume's files.
      r = run("mount -t glusterfs -o " + std::string(kMountOptions) + ",log-file=" + root_ + "/" + m +
              ".log localhost:/" + volume_ + " " + at);
      if (r.status != 0) return std::string("mount ") + m + ": " + r.out + read_text(root_ + "/" + m + ".log");
      mounted_.push_back(at);
    }
    return {};
  }

  std::string root_;
  std::string volume_;
  pid_t glusterd_ = -1;
  bool created_ = false;
  std::vector<std::string> mounted_;
  int lock_ = -1;
};

// The harness names each pty by ptsname(), which keeps its answer in one
// buffer for the whole process: doors are started one at a time.
std::mutex start_mutex;

// A session on node k, run in the door folder as mount `folder` shows it.
std::unique_ptr<Door> start_on(const std::string& folder, const NodeDir& node, int k, const std::string& player,
                               const std::vector<std::string>& env) {
  std::lock_guard<std::mutex> hold(start_mutex);
  DoorOptions o = node_session(node, k, player, env);
  o.dir = folder;
  return std::make_unique<Door>(std::move(o));
}

std::string player_name(int k) { return "APRIL CALLER " + std::to_string(k); }

TEST(ClusterFolder, TwoMountsOfOneVolumeShareTheFolder) {
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  RB_NEEDS_TOOL(::access("/usr/sbin/glusterd", X_OK) == 0 && ::access("/usr/sbin/mount.glusterfs", X_OK) == 0,
                "GlusterFS (glusterfs-server, glusterfs-client)");
  RB_NEEDS_TOOL(::geteuid() == 0, "root (to mount the volume)");
  RB_NEEDS_TOOL(::access("/dev/fuse", R_OK | W_OK) == 0, "/dev/fuse");
  Cluster cluster;
  const std::string why = cluster.start();
  RB_NEEDS_TOOL(why.empty(), "a GlusterFS volume mounted twice (" + why + ")");

  // The folder made through the first mount; every path in the
  // configuration is relative, so each door finds the files through the
  // mount it was started on.
  const char* tmp = ::getenv("TMPDIR");
  const std::string saved = tmp ? tmp : "";
  ::setenv("TMPDIR", cluster.one().c_str(), 1);
  NodeDir node;
  if (saved.empty()) ::unsetenv("TMPDIR");
  else ::setenv("TMPDIR", saved.c_str(), 1);
  const std::string base = fs::path(node.path()).filename().string();
  const std::string on[2] = {cluster.one() + "/" + base, cluster.two() + "/" + base};
  ConfigLines cfg = node.config();
  set_up_nodes(node, cfg, kNodes, 99);
  cfg[5] = "NODE%RBNODE%/";
  cfg[7] = "SCORES.ASC";
  cfg[8] = "SCORES.ANS";
  node.write_config(cfg);
  Steps steps(node, cfg);
  auto mount_of = [&](int k, int round) { return on[(k + round) % 2]; };

  rb::ChampionRecord march = month_champions("03-01-2027", 28);
  set_day_champion(march, 14, 2, "MARCH TWO", 600);
  node.write_file("RATLBONE.CHP", march.encode());
  node.write_file("RATLBONE.DAT", month_player("MARCH ONE", 700, 28, "03-28-2027").encode() +
                                      month_player("MARCH TWO", 1900, 28, "03-28-2027").encode());

  // Round one: every node at the title on its mount, every caller pressing a
  // key at once; the first of them closes March. Round two: each player
  // again, through the other mount, plays a hand.
  std::vector<long> money(kNodes + 1, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    std::vector<std::unique_ptr<Door>> doors;
    for (int k = 1; k <= kNodes; ++k)
      doors.push_back(start_on(mount_of(k, round), node, k, player_name(k), clock_from("2027-04-01 09:00:00")));
    std::barrier together(kNodes);
    auto run_node = [&](int k) {
      Door& d = *doors[static_cast<size_t>(k - 1)];
      SCOPED_TRACE("node " + std::to_string(k) + " on " + mount_of(k, round));
      const bool at_title = static_cast<bool>(d.wait_for_text("Press Any Key", 20));
      together.arrive_and_wait();
      ASSERT_TRUE(at_title) << d.dump();
      if (round == 0) {
        ASSERT_TRUE(leave_before_playing(d, steps));
        return;
      }
      ASSERT_TRUE(title_to_menu(d, steps));
      ASSERT_TRUE(steps.to_board(d));
      auto shown = number_at(d.screen(), 8, 62);
      ASSERT_TRUE(shown) << d.dump();
      long m = *shown;
      ASSERT_TRUE(steps.bet(d, "10", 3, 1));
      ASSERT_TRUE(play_hand(d, 98, m));
      money[static_cast<size_t>(k)] = m;
      ASSERT_TRUE(quit_from_board(d, steps));
    };
    std::vector<std::thread> nodes;
    for (int k = 1; k <= kNodes; ++k) nodes.emplace_back(run_node, k);
    for (auto& t : nodes) t.join();
    EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(node.exists("RATLBONE.TMP"));
  }

  // March closed once: its two players in score order, its champion named.
  const std::string res = node.read_file("RATLBONE.RES");
  ASSERT_EQ(res.size(), 2 * rb::kResultRecordSize);
  EXPECT_EQ(rb::ResultRecord::decode(res).name, fixed_text("MARCH ONE", 30));
  EXPECT_EQ(rb::ResultRecord::decode(std::string_view(res).substr(rb::kResultRecordSize)).name,
            fixed_text("MARCH TWO", 30));
  const rb::ChampionRecord c = rb::ChampionRecord::decode(node.read_file("RATLBONE.CHP"));
  EXPECT_EQ(c.last_champ_name, fixed_text("MARCH TWO", 30));
  EXPECT_EQ(c.maint_day, 1);

  // April's file: each caller once, holding what the second session showed.
  EXPECT_EQ(node.dat_size() % rb::kPlayerRecordSize, 0u);
  std::set<std::string> names;
  for (const rb::PlayerRecord& p : node.players()) {
    EXPECT_TRUE(names.insert(p.player_name).second) << p.player_name;
    for (int k = 1; k <= kNodes; ++k)
      if (p.player_name == fixed_text(player_name(k), 30)) {
        EXPECT_EQ(p.month_score, to_fixed(money[static_cast<size_t>(k)]));
      }
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(kNodes));
  EXPECT_EQ(node.log_lines().size(), static_cast<size_t>(2 * 3 * kNodes));
}

// The same folder seen from one machine when another has just removed the
// maintenance lock file or put a new champion file in place: the names still
// point at the old files, and looking them up or opening them fails with a
// stale handle (strace fails the first six of each). Each is looked up
// again: the day's maintenance runs on the month under way, whose players
// stay, and the caller reaches the menu.
TEST(ClusterFolder, AStaleHandleIsLookedUpAgain) {
  RB_NEEDS_TOOL(::access("/usr/bin/strace", X_OK) == 0, "strace");
  RB_NEEDS_TOOL(!faketime_library().empty(), "libfaketime");
  NodeDir node;
  ConfigLines cfg = node.config();
  Steps steps(node, cfg);
  set_up_nodes(node, cfg, 1, 99);
  node.write_file("RATLBONE.CHP", month_champions("05-01-2027", 11).encode());
  const std::string month = month_player("MAY ONE", 700, 11, "05-11-2027").encode() +
                            month_player("MAY TWO", 1900, 11, "05-11-2027").encode();
  node.write_file("RATLBONE.DAT", month);
  const std::string folder = fs::weakly_canonical(node.path()).string();
  const std::string trace = node.path() + "/strace.out";

  DoorOptions o = node_session(node, 1, "JOHN SMITH", clock_from("2027-05-12 14:00:00"));
  o.args = {"-f", "-qq", "-o", trace};
  for (const char* f : {"RATLBONE.TMP", "RATLBONE.CHP"}) o.args.insert(o.args.end(), {"-P", f, "-P", folder + "/" + f});
  o.args.insert(o.args.end(), {"-e", "trace=openat,newfstatat", "-e", "inject=openat,newfstatat:error=ESTALE:when=1..6",
                               o.binary});
  o.binary = "/usr/bin/strace";
  Door d(std::move(o));
  ASSERT_TRUE(leave_before_playing(d, steps)) << d.dump();
  const std::string calls = read_text(trace);
  EXPECT_NE(calls.find("newfstatat(AT_FDCWD, \"RATLBONE.CHP\", 0x"), std::string::npos) << calls;
  EXPECT_NE(calls.find("ESTALE"), std::string::npos) << calls;
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
  EXPECT_FALSE(node.exists("RATLBONE.TMP"));
  EXPECT_EQ(node.read_file("RATLBONE.DAT").substr(0, month.size()), month);
  EXPECT_EQ(rb::ChampionRecord::decode(node.read_file("RATLBONE.CHP")).maint_day, 12);
}

}  // namespace
}  // namespace e2e
