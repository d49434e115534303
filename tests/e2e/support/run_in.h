#pragma once
// A program run to its end in a folder, its output kept or thrown away.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace e2e {

// Runs a program in `dir`, its standard output into `out` and its standard
// error into `err` (each thrown away when empty); the wait status.
inline int run_in(const std::string& dir, std::vector<std::string> argv, const std::string& out = "",
                  const std::string& err = "") {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int o = ::open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int n = ::open(err.empty() ? "/dev/null" : err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || n < 0) ::_exit(126);
    ::dup2(o, 1);
    ::dup2(n, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace e2e
