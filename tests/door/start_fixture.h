#pragma once
// A node directory for start-up tests: configuration and drop files written
// in the temporary directory, a library of marked screens, and a sysop who
// types while the door waits.
#include <algorithm>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "door/errors.h"
#include "game/table.h"
#include "door/session.h"
#include "library_fixture.h"
#include "platform/errors.h"
#include "support/test_session.h"

namespace rb::test {

// One local key comes free each time the door presents its screen before a
// wait: keys typed ahead of an input are dropped by the door, keys typed
// while it waits are not.
struct PacedConsole : ScriptedConsole {
  void present(const Screen& screen) override {
    ScriptedConsole::present(screen);
    if (keys.empty() && !later.empty()) {
      keys.push_back(later.front());
      later.pop_front();
    }
  }
  void type_later(std::string_view text) {
    for (char c : text) later.emplace_back(1, c);
  }
  std::deque<std::string> later;
};

struct StartSession {
  StartSession() : s(console, link, clock, random) {
    set_identity(s);
  }
  TempDir dir;
  FakeClock clock;
  FakeLink link;
  PacedConsole console;
  ScriptedRandom random;
  Session s;
};

// What screen `n` of a marked library shows.
inline std::string marker(int n) { return "[S" + std::to_string(n) + "]"; }

// RATLBONE.SLB in which each listed screen shows its marker.
inline void write_marked_library(const TempDir& dir, std::initializer_list<int> numbers) {
  int last = 0;
  for (int n : numbers) last = std::max(last, n);
  std::vector<std::string> texts(static_cast<size_t>(last));
  for (int n : numbers) texts[static_cast<size_t>(n - 1)] = marker(n);
  dir.write("RATLBONE.SLB", make_library(texts));
}

inline std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// A configuration of fourteen lines; `changes` replaces lines by number.
inline std::vector<std::string> config_lines(std::initializer_list<std::pair<int, std::string>> changes = {}) {
  std::vector<std::string> lines = {"1",        "N",      "Test BBS", "Jane Sysop", "DOOR.SYS",
                                    "",         "LOG",    "BULL.ASC", "BULL.ANS",   "Testware",
                                    "For all",  "10",     "3",        "20"};
  for (const auto& [n, text] : changes) lines[static_cast<size_t>(n - 1)] = text;
  return lines;
}

// A DOOR.SYS of 52 lines; `changes` replaces lines by number.
inline std::vector<std::string> door_sys(std::initializer_list<std::pair<int, std::string>> changes = {}) {
  std::vector<std::string> lines(52);
  lines[0] = "COM1:";
  lines[1] = "38400";
  lines[9] = "John Smith";
  lines[18] = "45";
  lines[19] = "GR";
  lines[35] = "Johnny";
  for (const auto& [n, text] : changes) lines[static_cast<size_t>(n - 1)] = text;
  return lines;
}

enum class Ended { Returned, Program, Session };

// Runs `body` as the top of the program does: a run-time error goes to the
// error handler; says how the run ended.
template <class Body>
Ended run_top(Session& s, Body body) {
  try {
    try {
      body();
      return Ended::Returned;
    } catch (const RuntimeError& e) {
      on_runtime_error(s, e);
    }
  } catch (const ProgramEnd&) {
    return Ended::Program;
  } catch (const SessionEnd&) {
    return Ended::Session;
  } catch (const RuntimeError&) {
    return Ended::Program;  // an error while reporting one
  }
  return Ended::Program;
}

// Whether any row of the local screen shows `text`.
inline bool screen_shows(const Screen& screen, const std::string& text) {
  for (int r = 1; r <= Screen::kRows; ++r)
    if (screen.row_text(r).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace rb::test
