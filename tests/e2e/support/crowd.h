#pragma once
// A crowd of doors on pipes, as a BBS hands a FOSSIL door its caller: one
// started on node k of a folder, and what they write read until each shows a
// text. Header-only, so the start-up benchmark shares it without the test
// harness.
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace e2e {

// What a terminal would show of the stream, roughly: escape sequences and
// blanks dropped, so a text drawn around skipped cells still reads whole.
inline std::string squeezed(const std::string& out) {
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
  return plain;
}

struct CrowdDoor {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string got;  // what it wrote since the last text looked for
  bool ended = false;
};

// `binary` FOSSIL in `dir` as node k, its standard input and output on pipes;
// pid -1 where the pipes could not be made.
inline CrowdDoor start_crowd_door(const std::string& binary, const std::string& dir, int k) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
  CrowdDoor d;
  d.pid = fork();
  if (d.pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("RBNODE", std::to_string(k).c_str(), 1);
    execl(binary.c_str(), binary.c_str(), "FOSSIL", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  d.in = in[1];
  d.out = out[0];
  return d;
}

// Reads what the doors write until each has shown `squeezed_text` or ended
// (or `patience` seconds pass), answering yes to a short night's question
// on the way; `seen` is called once for each door that shows it. Returns
// how many showed it.
template <class Door, class Seen>
int read_until_shown(std::vector<Door>& doors, const std::string& squeezed_text, double patience, Seen seen) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<bool> done(doors.size());
  size_t left = doors.size();
  int shown = 0;
  while (left > 0 && std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(patience)) {
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < doors.size(); ++i)
      if (!done[i]) {
        fds.push_back({doors[i].out, POLLIN, 0});
        which.push_back(i);
      }
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (size_t j = 0; j < fds.size(); ++j) {
      if (!(fds[j].revents & (POLLIN | POLLHUP))) continue;
      Door& d = doors[which[j]];
      char buf[65536];
      const ssize_t n = read(d.out, buf, sizeof buf);
      if (n > 0) d.got.append(buf, static_cast<size_t>(n));
      const bool shows = n > 0 && squeezed(d.got).find(squeezed_text) != std::string::npos;
      // Late in the day a multi-node session is asked first whether to play
      // the minutes left before midnight: yes, and on to what was awaited.
      if (!shows && n > 0 && squeezed(d.got).find("Playanyway?") != std::string::npos) {
        if (write(d.in, "Y", 1) != 1) d.ended = true;
        d.got.clear();
        continue;
      }
      if (shows || n <= 0) {
        if (n <= 0) d.ended = true;
        done[which[j]] = true;
        --left;
        if (shows) {
          ++shown;
          seen(d);
        }
        d.got.clear();
      }
    }
  }
  return shown;
}

template <class Door>
int read_until_shown(std::vector<Door>& doors, const std::string& squeezed_text, double patience) {
  return read_until_shown(doors, squeezed_text, patience, [](Door&) {});
}

}  // namespace e2e
