#pragma once
// Fixtures of the SETUP and EDIT tests: a scripted keyboard that can hold its
// keys back until a pause is over and look at the screen before a given key,
// key scripts written readably, and a small screen library.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "door/library_fixture.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace rb::test {

class SysopConsole : public ScriptedConsole {
 public:
  explicit SysopConsole(const FakeClock& clock) : clock_(clock) {}

  std::string read_key() override {
    if (!released()) {
      if (while_held) while_held();
      return {};
    }
    if (auto it = before_key.find(taken_); it != before_key.end() && !keys.empty()) it->second();
    std::string k = ScriptedConsole::read_key();
    if (!k.empty()) ++taken_;
    return k;
  }
  bool key_waiting() override { return released() && ScriptedConsole::key_waiting(); }
  void present(const Screen& screen) override {
    ScriptedConsole::present(screen);
    if (on_present) on_present(screen);
  }

  // Keys arrive only once the code has waited this long (a pause that
  // flushes typed-ahead keys comes first).
  double hold_until_waited = 0;
  // Called whenever a key is asked for while they are held back.
  std::function<void()> while_held;
  // Called just before key number n (from 0) is handed out.
  std::map<size_t, std::function<void()>> before_key;
  // Called with the screen each time it is drawn.
  std::function<void(const Screen&)> on_present;
  size_t taken() const { return taken_; }

 private:
  bool released() const { return clock_.waited() >= hold_until_waited; }
  const FakeClock& clock_;
  size_t taken_ = 0;
};

// Adds keys written compactly: "<U>" Up, "<N>" Down, "<L>" Left, "<R>" Right,
// "<H>" Home, "<E>" End, "<D>" Del, "<I>" Ins, "<AL>" / "<AR>" Alt+Left /
// Alt+Right, "<ESC>" Esc, "<CR>" Enter, "<DEL*n>" n times Del; any other
// character is typed as it stands.
inline void keys(ScriptedConsole& c, std::string_view script) {
  static const std::pair<std::string_view, char> kNames[] = {
      {"<U>", 'H'}, {"<N>", 'P'}, {"<L>", 'K'}, {"<R>", 'M'}, {"<H>", 'G'},
      {"<E>", 'O'}, {"<D>", 'S'}, {"<I>", 'R'},
      {"<AL>", static_cast<char>(155)}, {"<AR>", static_cast<char>(157)}};
  while (!script.empty()) {
    if (script.starts_with("<ESC>")) {
      c.type("\x1b");
      script.remove_prefix(5);
      continue;
    }
    if (script.starts_with("<CR>")) {
      c.type("\r");
      script.remove_prefix(4);
      continue;
    }
    if (script.starts_with("<DEL*")) {
      const size_t close = script.find('>');
      const int n = std::stoi(std::string(script.substr(5, close - 5)));
      for (int i = 0; i < n; ++i) c.press('S');
      script.remove_prefix(close + 1);
      continue;
    }
    bool named = false;
    for (auto [name, scan] : kNames) {
      if (script.starts_with(name)) {
        c.press(scan);
        script.remove_prefix(name.size());
        named = true;
        break;
      }
    }
    if (named) continue;
    c.type(script.substr(0, 1));
    script.remove_prefix(1);
  }
}

// The screens the sysop tools show: 45 the player list, 47 the record form,
// 51 the exit prompt, 56 the SETUP labels; the others empty.
inline void write_sysop_library(const TempDir& dir) {
  std::vector<std::string> texts(56);
  texts[44] = "\x1b" "P\x02\x05" "PLAYER LIST";
  texts[46] = "\x1b" "P\x02\x05" "RECORD FORM";
  texts[50] = "\x1b" "P\x11\x0a" "[ESC] Save  [A] Abandon";
  texts[55] = "\x1b" "P\x01\x05" "SETUP @BBS       @";
  dir.write("RATLBONE.SLB", make_library(texts));
}

// Text of a screen row from column `col` (1-based), `n` characters.
inline std::string cells(const Screen& screen, int row, int col, int n) {
  return screen.row_text(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(n));
}

}  // namespace rb::test
