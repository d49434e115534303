#pragma once
// The sysop's local console: mirrors the Screen onto a terminal (when one is
// attached) and reads the local keyboard. Keys come back as the door expects
// them: one ordinary character, or an extended key as two characters, a zero
// byte and the scan code (F1 ";", F10 "D", Up "H" ...).
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace rb {

struct ConsoleSize {
  int rows, cols;
  bool operator==(const ConsoleSize&) const = default;
};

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
  // Puts the terminal back as it was found: colours reset, cursor shown, the
  // door's screen gone and the sysop's own back, then the parting text.
  virtual void restore() {}
  // The terminal's size, when it reports one (a pipe, or a pty whose size was
  // never set, reports none).
  virtual std::optional<ConsoleSize> size() const { return std::nullopt; }
  // Code page 437 text left on the sysop's own screen once the door's screen
  // is gone (SETUP's closing note); lines end in "\n".
  virtual void leave_behind(std::string_view) {}
};

// The smallest terminal the local screens can be read on. The second status
// line (row 25) is left out on a terminal of 24 rows.
constexpr ConsoleSize kMinConsoleSize{24, 80};

// What to tell the sysop (two lines) when the console reports a size smaller
// than kMinConsoleSize; empty when it is big enough or reports none.
std::string console_size_problem(const Console& console, std::string_view title);
// For the tools and a LOCAL game, before they write anything: on too small a
// terminal the sysop is told the size needed and the program ends with exit
// status 1, the terminal as it was found.
void refuse_small_console(Console& console, std::string_view title);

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
