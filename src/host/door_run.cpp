/*
 * Finds the door program, starts it in a child process and waits for it to end. start_door()
 * readies its argument lists before fork(), then the child moves the descriptors into place,
 * changes folder and execs. A child that fails on the way exits with 127, which wait_door()
 * returns like any exit status, while -1 means fork() or waitpid() failed.
 */
#include "host/door_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/signals.h"

namespace rb::host {

std::string door_beside_host() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  path = path.substr(0, slash + 1) + "ratlbone";
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

pid_t start_door(const DoorCall& call) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(call.binary.c_str()));
  for (const std::string& a : call.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : call.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    int null = ::open("/dev/null", O_RDWR);
    // With null on 3, the dup2() below would put the caller over it. A failed copy leaves -1,
    // which the later test catches.
    if (null >= 0 && null <= 3) {  // out of the way of descriptor 3
      const int high = ::fcntl(null, F_DUPFD, 10);
      ::close(null);
      null = high;
    }
    // Goes before descriptors 0 and 1 are replaced, since caller_fd may be 0.
    if (call.caller_fd != 3 && ::dup2(call.caller_fd, 3) < 0) ::_exit(127);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0) ::_exit(127);
    if (call.stderr_to_null && ::dup2(null, 2) < 0) ::_exit(127);
    ::close(null);
    // dup2() clears close-on-exec on its copy, but a caller already on 3 was not copied.
    const int flags = ::fcntl(3, F_GETFD);
    ::fcntl(3, F_SETFD, flags & ~FD_CLOEXEC);
    if (::chdir(call.dir.c_str()) != 0) ::_exit(127);
    // A signal mask outlives exec, so signals blocked in the host would stay blocked in the door.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(call.binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

int wait_door(pid_t pid, bool passed_on) {
  for (;;) {
    if (hangup_received() && !passed_on) {
      ::kill(pid, SIGHUP);
      passed_on = true;
    }
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      continue;
    }
    // EINTR goes round again to look at the hang-up flag.
    if (r < 0 && errno != EINTR) return -1;
  }
}

int run_door(const DoorCall& call) {
  const pid_t pid = start_door(call);
  return pid < 0 ? -1 : wait_door(pid);
}

}  // namespace rb::host
