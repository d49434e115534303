#pragma once
// The sysop's local console: mirrors the Screen onto a terminal (when one is
// attached) and reads the local keyboard. Keys come back as the door expects
// them: one ordinary character, or an extended key as two characters, a zero
// byte and the scan code (F1 ";", F10 "D", Up "H" ...).
#include <deque>
#include <memory>
#include <string>

#include "platform/screen.h"

namespace rb {

class Console {
 public:
  virtual ~Console() = default;
  // Draws what changed on the screen since the last call and flushes.
  virtual void present(const Screen& screen) = 0;
  // The next key if one is waiting, else "". Never blocks.
  virtual std::string read_key() = 0;
  // A key is waiting (or bytes that may form one).
  virtual bool key_waiting() = 0;
  // Descriptor to poll for keys, or -1 when the console has no keyboard.
  virtual int input_fd() const = 0;
  // Seconds until a half-read key sequence must be decided (lone ESC), or a
  // negative value when nothing is pending.
  virtual double pending_deadline() const { return -1; }
  // The keyboard is gone for good (end of input on its descriptor).
  virtual bool input_ended() const { return false; }
  // Puts the terminal back as it was found (cursor shown, colours reset).
  virtual void restore() {}
};

// No terminal: the Screen is still kept, nothing is drawn, no keys arrive.
class NullConsole : public Console {
 public:
  void present(const Screen&) override {}
  std::string read_key() override { return {}; }
  bool key_waiting() override { return false; }
  int input_fd() const override { return -1; }
};

// A real terminal (or pipes) on the given descriptors: raw mode on a tty,
// CP437 drawn as UTF-8, only changed cells re-sent. `draw` off reads keys but
// draws nothing. Implemented in terminal_console.cpp.
std::unique_ptr<Console> make_terminal_console(int in_fd, int out_fd, bool draw = true);

}  // namespace rb

namespace rb {

// Tests: keys typed in advance, played back one per read; counts presents.
class ScriptedConsole : public Console {
 public:
  void present(const Screen&) override { ++presents; }
  std::string read_key() override {
    if (keys.empty()) return {};
    std::string k = keys.front();
    keys.pop_front();
    return k;
  }
  bool key_waiting() override { return !keys.empty(); }
  int input_fd() const override { return -1; }

  // Each character becomes one key.
  void type(std::string_view text) { for (char c : text) keys.emplace_back(1, c); }
  // An extended key by its scan code (F1 ";", F10 "D" ...).
  void press(char scan_code) { keys.push_back(std::string(1, '\0') + scan_code); }

  std::deque<std::string> keys;
  int presents = 0;
};

}  // namespace rb
