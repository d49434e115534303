#include "door/input.h"
#include "game/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "door/output.h"
#include "door/startup.h"
#include "platform/key_decoder.h"
#include "library_fixture.h"
#include "support/test_session.h"

namespace rb {
namespace {

using test::esc;

// A fake clock whose waits end when the next scripted key is due, as a real
// wait ends when a key arrives.
// Steps of the system clock (seconds, at a time waited) happen on the way.
struct EventClock : FakeClock {
  // Thrown by a wait once the time set in `stop_at` (seconds waited) has
  // passed, or after a million waits: a pause that misses its end stops
  // there instead of running on for ever.
  struct Overrun {};
  bool wait(std::span<pollfd> fds, double seconds) override {
    if (stop_at > 0 && (waited() > stop_at || ++waits > 1000000)) throw Overrun{};
    if (next_event) {
      double due = next_event() - waited();
      if (due > 0 && due < seconds) seconds = due;
    }
    if (!steps.empty()) {
      const double due = steps.front().first - waited();
      if (due <= 0) {
        step(steps.front().second);
        steps.pop_front();
      } else if (due < seconds) {
        seconds = due;
      }
    }
    return FakeClock::wait(fds, seconds);
  }
  std::function<double()> next_event;
  double stop_at = 0;
  int waits = 0;
  std::deque<std::pair<double, double>> steps;
};

// Keys that arrive once the code has waited a given number of seconds: the
// input loops drop local keys typed ahead, and the idle limit needs keys
// spread over time.
struct LaterLink : FakeLink {
  explicit LaterLink(EventClock& c) : clock(c) {}
  void type_at(double at, std::string_view keys) {
    for (char k : keys) later.emplace_back(at, static_cast<uint8_t>(k));
  }
  bool serial_data_waiting() override {
    while (!later.empty() && later.front().first <= clock.waited()) {
      input.push_back(later.front().second);
      later.pop_front();
    }
    return FakeLink::serial_data_waiting();
  }
  EventClock& clock;
  std::deque<std::pair<double, uint8_t>> later;
};

struct LaterConsole : ScriptedConsole {
  explicit LaterConsole(EventClock& c) : clock(c) {}
  void type_at(double at, std::string_view text) {
    for (char k : text) later.emplace_back(at, std::string(1, k));
  }
  void press_at(double at, char scan) { later.emplace_back(at, std::string(1, '\0') + scan); }
  bool input_ended() const override { return ended; }
  bool ended = false;
  void release() {
    while (!later.empty() && later.front().first <= clock.waited()) {
      keys.push_back(later.front().second);
      later.pop_front();
    }
  }
  std::string read_key() override {
    release();
    return ScriptedConsole::read_key();
  }
  bool key_waiting() override {
    release();
    return ScriptedConsole::key_waiting();
  }
  EventClock& clock;
  std::deque<std::pair<double, std::string>> later;
};

class Input : public ::testing::Test {
 protected:
  Input() {
    set_identity(s);
    s.d.local_mode = -1;
    s.d.ansi_mode = 1;
    s.d.door_phase = 2;
    s.d.session_start = 12 * 3600;
    s.d.session_end = 12 * 3600 + 3600;
    s.d.seconds_allowed = 3600;
    s.d.minutes_remaining = 60;
    s.d.minutes_shown = 60;
    clock.next_event = [this] {
      double t = 1e18;
      if (!link.later.empty()) t = std::min(t, link.later.front().first);
      if (!console.later.empty()) t = std::min(t, console.later.front().first);
      return t;
    };
  }
  void remote() {
    s.d.local_mode = 0;
    s.d.port_open = -1;
    link.open = true;
  }
  void get_line(int row, int col, int max_len, int cls, int echo, int fg = -1, int bg = -1) {
    door_get_input(s, static_cast<int16_t>(row), static_cast<int16_t>(col), static_cast<int16_t>(fg),
                   static_cast<int16_t>(bg), static_cast<int16_t>(max_len), static_cast<int16_t>(cls),
                   static_cast<int16_t>(echo));
  }
  test::TempDir dir;
  EventClock clock;
  LaterLink link{clock};
  LaterConsole console{clock};
  ScriptedRandom random;
  Session s{console, link, clock, random};
};

TEST_F(Input, SingleKeysKeepTheirCaseAndPassTheClassTest) {
  remote();
  struct Case {
    int cls;
    const char* typed;
    const char* got;
  } cases[] = {
      {0, "a", "a"},  {2, "5a", "a"}, {1, "-_ ", " "}, {1, "z", "z"}, {3, "a.7", "7"},
      {0, "\b", "\b"}, {0, "\x07", "\x07"}, {3, "\bx\x07" "4", "4"}, {2, "\r", "\r"}, {9, "~", "~"},
  };
  for (const auto& c : cases) {
    link.type(c.typed);
    door_get_key(s, static_cast<int16_t>(c.cls));
    EXPECT_EQ(s.d.in_key, c.got) << c.cls << " " << c.typed;
    link.input.clear();
  }
  EXPECT_EQ(link.take(), "");  // single keys are never echoed
}

TEST_F(Input, CallersTerminalSequencesArriveAsWholeKeys) {
  remote();
  // Cursor and editing keys, in both forms terminals send, by name.
  link.type("\x1b[A\x1bOB\x1b[C\x1bOD\x1b[H\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~");
  for (const char* want : {"ARROW_UP", "ARROW_DN", "ARROW_RT", "ARROW_LF", "HOME", "END", "INSERT", "DELETE",
                           "PAGE_UP", "PAGE_DN"}) {
    door_get_key(s, 0);
    EXPECT_EQ(s.d.in_key, want);
  }
  // Function and Alt keys mean nothing from a caller: not the sysop's F10,
  // not the letters inside them.
  link.type("\x1b[21~\x1bOP\x1bOQ\x1b[18;5~\x1b[1;3D\x1bk\x1bn\x1b[Zq");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "q");
  EXPECT_EQ(s.d.exit_reason, 0);
  // A menu's keys are characters of a class: names are no answer there.
  link.type("\x1b[B\x1b[5~2");
  door_get_key(s, 1);
  EXPECT_EQ(s.d.in_key, "2");
  // In a line they do nothing at all, and DEL erases like BS.
  link.take();
  link.type("\x1b[A1\x1bOD\x1b[3~9\x7f" "2\r");
  get_line(14, 70, 4, 1, 1);
  EXPECT_EQ(s.d.in_key, "12");
  const std::string echo = esc("[14;70H") + "1" + esc("[14;71H") + "9\b \b" + esc("[14;71H") + "2";
  const std::string sent = link.take();
  EXPECT_EQ(sent.substr(sent.size() - std::min(sent.size(), echo.size())), echo);
}

TEST_F(Input, CallersLoneEscapeIsTheEscapeKeyAfterAPause) {
  remote();
  link.type("\x1b");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "\x1b");
  EXPECT_GE(clock.waited(), CallerKeys::kPause);

  // What follows once the pause is over is keys of its own; within the pause
  // it completes the sequence, however the network split it.
  link.type("\x1b");
  link.type_at(clock.waited() + CallerKeys::kPause + 0.1, "[A");
  for (const char* want : {"\x1b", "[", "A"}) {
    door_get_key(s, 0);
    EXPECT_EQ(s.d.in_key, want);
  }
  link.type("\x1b[");
  link.type_at(clock.waited() + CallerKeys::kPause / 2, "B");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "ARROW_DN");

  // The pause runs across midnight like any other.
  clock.set(2026, 12, 22, 86400 - CallerKeys::kPause / 2);
  s.d.session_start = 86400 - 60;
  s.d.session_end = s.d.session_start + 3600;
  link.type("\x1b");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "\x1b");
  EXPECT_EQ(clock.day(), 23);
  EXPECT_LT(clock.time_of_day(), 1);

  // Emptying the input keeps a half-read sequence, so its tail is no key.
  link.type("x\x1b[");
  flush_input(s);
  link.type("D");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "ARROW_LF");
}

TEST_F(Input, LineInputDrawsItsFieldAndStopsWhenFull) {
  remote();
  link.type("123\r");
  get_line(15, 78, 2, 3, 0, 14, 1);
  EXPECT_EQ(s.d.in_key, "12");
  const std::string colours = esc("[1;33m") + esc("[44m");
  EXPECT_EQ(link.take(), colours + colours + esc("[15;78H") + "  " + colours + esc("[15;78H") + "12");
  EXPECT_EQ(s.screen.cell(15, 78), (Cell{'1', 0x1E}));
  EXPECT_EQ(s.screen.cell(15, 79), (Cell{'2', 0x1E}));

  link.type("\r");
  get_line(15, 78, 2, 3, 0);
  EXPECT_EQ(s.d.in_key, "");

  link.take();
  link.type("45\r");
  get_line(3, 10, 4, 0, 1);
  EXPECT_EQ(s.d.in_key, "45");
  std::string sent = link.take();
  EXPECT_EQ(sent.substr(sent.size() - 16), esc("[3;10H") + "4" + esc("[3;11H") + "5");
}

TEST_F(Input, FirstKeyReplacesTheDefaultWhileBackspaceEditsIt) {
  remote();
  s.d.out_text = "ABC";
  link.type("x\r");
  get_line(10, 10, 5, 2, 0);
  EXPECT_EQ(s.d.in_key, "x");
  EXPECT_EQ(s.screen.row_text(10).substr(9, 6), "x     ");
  // The caller's cursor comes back to the field's start before the key.
  std::string sent = link.take();
  EXPECT_NE(sent.find(esc("[10;10H") + "ABC  "), std::string::npos);
  EXPECT_EQ(sent.substr(sent.size() - 20), esc("[10;10H") + "   " + esc("[10;10H") + "x");

  s.d.out_text = "ABC";
  link.type("\x07" "D\r");
  get_line(10, 10, 5, 2, 0);
  EXPECT_EQ(s.d.in_key, "ABD");
  EXPECT_EQ(s.screen.row_text(10).substr(9, 6), "ABD   ");
}

TEST_F(Input, BackspaceErasesOnBothScreensAndIsIgnoredOnAnEmptyLine) {
  remote();
  link.type("\b12\b3\r");
  get_line(5, 1, 8, 0, 0);
  EXPECT_EQ(s.d.in_key, "13");
  EXPECT_EQ(link.take(), esc("[5;1H") + std::string(8, ' ') + esc("[5;1H") + "12\b \b3");
  link.type("ab\b\r");
  get_line(5, 1, 8, 0, 0);
  std::string sent = link.take();
  EXPECT_EQ(sent.substr(sent.size() - 5), "ab\b \b");
  EXPECT_EQ(s.d.in_key, "a");
  EXPECT_EQ(s.screen.row_text(5).substr(0, 3), "a  ");
}

TEST_F(Input, LocalCursorKeysAreNamedEvenInsideLineInput) {
  console.type("x");  // typed ahead: dropped on entry
  console.type_at(1, "ab");
  console.press_at(2, 'H');
  get_line(4, 1, 10, 0, 0);
  EXPECT_EQ(s.d.in_key, "ARROW_UP");
  EXPECT_EQ(s.screen.row_text(4).substr(0, 2), "ab");

  const std::pair<char, const char*> names[] = {
      {'M', "ARROW_RT"}, {'K', "ARROW_LF"}, {'P', "ARROW_DN"}, {'G', "HOME"},   {'O', "END"},
      {'I', "PAGE_UP"},  {'Q', "PAGE_DN"},  {'R', "INSERT"},   {'S', "DELETE"}, {'s', "DELETE"}};
  for (auto [code, name] : names) {
    console.press_at(clock.waited() + 1, code);
    door_get_key(s, 3);
    EXPECT_EQ(s.d.in_key, name) << code;
  }
}

TEST_F(Input, RemoteSysopTypingCountsAsTheCallersButCursorKeysAreSwallowed) {
  remote();
  console.press_at(1, 'H');
  console.press_at(1, 'x');  // unknown extended key: swallowed too
  console.type_at(1, "q");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "q");
}

TEST_F(Input, SysopKeysAdjustTimeAndEndTheSession) {
  remote();
  console.press_at(0, ';');  // waiting at entry: acted on in the drain
  console.press_at(1, '<');
  console.press_at(1, '<');
  console.type_at(2, "k");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "k");
  EXPECT_EQ(s.d.session_end, 12 * 3600 + 3600 - 60);
  EXPECT_EQ(s.screen.row_text(24).substr(76, 4), " 58 ");
  EXPECT_EQ(s.screen.cell(24, 77).attr, 0x70);

  console.press_at(clock.waited() + 1, 'd');  // lower-case code acts as F10
  try {
    door_get_key(s, 0);
    FAIL() << "no session end";
  } catch (const SessionEnd& e) {
    EXPECT_EQ(e.reason, 10);
    EXPECT_TRUE(e.forced);
  }
  EXPECT_EQ(s.d.exit_reason, 10);
}

// Every form a terminal sends F1, F2, F7 and F10 in, with each modifier,
// through the key decoder to what it does at the door's key wait. The PC
// codes of Shift, Ctrl and Alt with a function key are upper-cased before
// the key table is read, so Ctrl+F7 ("d") acts as F10 and Alt+F1 ("h") as
// Up, which a remote session swallows; the others do nothing.
TEST_F(Input, SysopsModifiedFunctionKeysActAsTheirPcCodes) {
  enum Effect { kNothing, kMinuteMore, kMinuteLess, kChat, kForcedOff };
  struct Case {
    const char* label;
    const char* bytes;
    uint8_t code;
    Effect effect;
  } cases[] = {
      {"F1", "\x1bOP", 0x3B, kMinuteMore},          {"F1 vt220", "\x1b[11~", 0x3B, kMinuteMore},
      {"F1 linux", "\x1b[[A", 0x3B, kMinuteMore},   {"Shift+F1", "\x1b[1;2P", 0x54, kNothing},
      {"Shift+F1 old xterm", "\x1bO2P", 0x54, kNothing}, {"Shift+F1 vt220", "\x1b[11;2~", 0x54, kNothing},
      {"Ctrl+F1", "\x1b[1;5P", 0x5E, kNothing},     {"Ctrl+F1 rxvt", "\x1b[11^", 0x5E, kNothing},
      {"Ctrl+Shift+F1", "\x1b[1;6P", 0x5E, kNothing}, {"Alt+F1", "\x1b[1;3P", 0x68, kNothing},
      {"Alt+F1 esc", "\x1b\x1bOP", 0x68, kNothing}, {"Meta+F1", "\x1b[1;9P", 0x68, kNothing},
      {"F2", "\x1bOQ", 0x3C, kMinuteLess},          {"F2 vt220", "\x1b[12~", 0x3C, kMinuteLess},
      {"Shift+F2", "\x1b[1;2Q", 0x55, kNothing},    {"Ctrl+F2", "\x1b[1;5Q", 0x5F, kNothing},
      {"Ctrl+F2 rxvt", "\x1b[12^", 0x5F, kNothing}, {"Alt+F2", "\x1b[1;3Q", 0x69, kNothing},
      {"Alt+F2 esc", "\x1b\x1b[12~", 0x69, kNothing}, {"F7", "\x1b[18~", 0x41, kChat},
      {"Shift+F7", "\x1b[18;2~", 0x5A, kNothing},   {"Ctrl+F7", "\x1b[18;5~", 0x64, kForcedOff},
      {"Ctrl+F7 rxvt", "\x1b[18^", 0x64, kForcedOff}, {"Alt+F7", "\x1b[18;3~", 0x6E, kNothing},
      {"Alt+F7 esc", "\x1b\x1b[18~", 0x6E, kNothing}, {"F10", "\x1b[21~", 0x44, kForcedOff},
      {"Shift+F10", "\x1b[21;2~", 0x5D, kNothing},  {"Ctrl+F10", "\x1b[21;5~", 0x67, kNothing},
      {"Ctrl+F10 rxvt", "\x1b[21^", 0x67, kNothing}, {"Alt+F10", "\x1b[21;3~", 0x71, kNothing},
      {"Alt+F10 esc", "\x1b\x1b[21~", 0x71, kNothing}, {"Alt+Shift+F10", "\x1b[21;4~", 0x71, kNothing},
  };
  test::write_library_with(dir, 22, "");  // the chat's frame
  remote();
  const int32_t end = s.d.session_end;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KeyDecoder decoder;
    decoder.feed(c.bytes);
    decoder.timeout();
    const std::string key = decoder.next();
    ASSERT_EQ(key, extended_key(static_cast<char>(c.code)));
    ASSERT_TRUE(decoder.empty());

    s.d.session_end = end;
    s.d.exit_reason = 0;
    update_time(s, true, true);
    console.keys.push_back(key);
    if (c.effect == kChat) console.type("\x1b");  // the sysop leaves the chat
    link.type_at(clock.waited() + 1, "x");
    try {
      door_get_key(s, 0);
    } catch (const SessionEnd& e) {
      EXPECT_EQ(c.effect, kForcedOff);
      EXPECT_EQ(e.reason, 10);
      EXPECT_TRUE(e.forced);
      continue;
    }
    EXPECT_NE(c.effect, kForcedOff) << "the caller is still here";
    EXPECT_EQ(s.d.in_key, c.effect == kChat ? "END_CHAT" : "x");
    const int32_t moved = c.effect == kMinuteMore ? 60 : c.effect == kMinuteLess ? -60 : 0;
    EXPECT_EQ(s.d.session_end, end + moved);
    if (c.effect == kChat) door_get_key(s, 0);  // the caller's key, left by the chat
    link.input.clear();
  }
}

TEST_F(Input, TimeUpAndDownLimits) {
  struct Case {
    double tod;
    int32_t allowed;
    int16_t multi;
    bool up;
    int32_t end_moves;
    int days_on = 0;  // days since the session began
  } cases[] = {
      {12 * 3600, 97 * 60 + 59, 0, true, 60},   // 97 minutes: one more
      {12 * 3600, 98 * 60, 0, true, 0},         // 98 or more: nothing
      {86400 - 100, 90, 0, true, 60},           // below the seconds left in the day
      {86400 - 100, 100, 0, true, 0},
      {86400 - 100, 95, -1, true, 0},           // multi-node keeps 5 seconds before midnight
      {86400 - 100, 94, -1, true, 60},
      {30, 20, -1, true, 0, 1},                 // past midnight on F1's minute: no more
      {30, 20, 0, true, 60, 1},                 // a single node plays on into the new day
      {12 * 3600, 60, 0, false, 0},             // a minute or less: nothing taken
      {12 * 3600, 61, 0, false, -60},
  };
  for (const auto& c : cases) {
    clock.set(2026, 12, 22, c.tod);
    start_session_clock(s);
    s.d.session_day -= c.days_on;  // the session's clock runs on past 86400
    s.d.steady_offset += 86400.0 * c.days_on;
    s.cfg.multi_node = c.multi;
    const int32_t now = session_seconds(s);
    s.d.session_start = now;
    s.d.session_end = now + c.allowed;
    s.d.seconds_allowed = c.allowed;
    s.d.idle_since = 0;
    if (c.up) time_up(s); else time_down(s);
    EXPECT_EQ(s.d.session_end, now + c.allowed + c.end_moves) << c.tod << " " << c.allowed;
    EXPECT_EQ(s.d.seconds_allowed, c.allowed + c.end_moves);
    EXPECT_EQ(s.d.idle_since, c.end_moves ? now : 0);
  }
}

TEST_F(Input, StatusLineMinutesAreRedrawnOncePerMinute) {
  remote();
  s.screen.move_to(7, 9);
  s.d.cur_fg = 14;
  s.d.cur_bg = 1;
  s.d.minutes_shown = -1;
  update_time(s, false, false);
  EXPECT_EQ(s.screen.row_text(24).substr(76, 4), " 60 ");
  EXPECT_EQ(s.screen.cell(25, 1).ch, ' ');  // nothing wraps onto the second status line
  EXPECT_EQ(link.take(), esc("[1;33m") + esc("[44m") + esc("[7;9H"));
  EXPECT_EQ(s.screen.row(), 7);
  EXPECT_EQ(s.screen.col(), 9);
  EXPECT_EQ(s.screen.window_bottom(), 23);
  EXPECT_EQ(s.screen.attribute(), 0x1E);

  update_time(s, false, false);  // same minute: nothing
  EXPECT_EQ(link.take(), "");
  clock.advance(61);
  update_time(s, false, false);
  EXPECT_EQ(s.screen.row_text(24).substr(76, 4), " 58 ");
  EXPECT_EQ(s.d.minutes_remaining, 58);
  EXPECT_EQ(s.d.seconds_allowed, 3600 - 61);

  toggle_keybrd(s);
  EXPECT_EQ(s.screen.row_text(24).substr(63, 6), "KeyBrd");
  toggle_keybrd(s);
  EXPECT_EQ(s.screen.row_text(24).substr(63, 6), "      ");
}

TEST_F(Input, TimeUsedUpEndsTheGameButNotTheStart) {
  test::write_library_with(dir, 23, "Out of time");
  s.d.session_end = s.d.session_start;
  s.d.door_phase = 1;
  update_time(s, true, false);
  EXPECT_EQ(s.d.exit_reason, 9);
  EXPECT_EQ(s.d.minutes_remaining, 0);

  s.d.exit_reason = 0;
  s.d.door_phase = 2;
  clock.advance(61);
  try {
    update_time(s, false, false);
    FAIL() << "no session end";
  } catch (const SessionEnd& e) {
    EXPECT_EQ(e.reason, 9);
  }
  EXPECT_EQ(s.screen.row_text(1).substr(0, 11), "Out of time");
}

TEST_F(Input, IdleCallerIsCutOffAfterFiveMinutes) {
  remote();
  try {
    door_get_key(s, 0);
    FAIL() << "no session end";
  } catch (const SessionEnd& e) {
    EXPECT_EQ(e.reason, 7);
  }
  EXPECT_EQ(s.d.exit_reason, 7);
  EXPECT_GE(clock.waited(), 299.5);  // the times are rounded to whole seconds
  EXPECT_LT(clock.waited(), 301);
  EXPECT_EQ(s.screen.row_text(1).substr(0, 22), "No input in 5 minutes!");
  std::string sent = link.take();
  EXPECT_NE(sent.find(esc("[0;31m") + "5"), std::string::npos);
}

TEST_F(Input, LocalGameWhoseKeyboardIsGoneEndsLikeALostCall) {
  // Local mode: no idle limit, so without this the wait would last the
  // whole time limit.
  console.ended = true;
  try {
    door_get_key(s, 0);
    FAIL() << "no session end";
  } catch (const SessionEnd& e) {
    EXPECT_EQ(e.reason, 8);
  }
  EXPECT_LT(clock.waited(), 2);
}

TEST_F(Input, AnyKeyResetsTheIdleTimeEvenARefusedOne) {
  remote();
  link.type_at(200, "x");  // refused by class 3
  link.type_at(450, "7");
  door_get_key(s, 3);
  EXPECT_EQ(s.d.in_key, "7");
}

TEST_F(Input, IdleLimitHoldsAcrossMidnight) {
  remote();
  clock.set(2026, 12, 22, 86400 - 50);
  s.d.session_start = now_seconds(s);
  s.d.session_end = s.d.session_start + 3600;
  s.d.minutes_shown = 60;
  EXPECT_THROW(door_get_key(s, 0), SessionEnd);
  EXPECT_EQ(s.d.exit_reason, 7);
  EXPECT_LT(clock.waited(), 302);
}

TEST_F(Input, ClockStepsNeitherEndASessionNorGiveItTime) {
  // Back an hour (which read as a day gone by past midnight), then forward
  // two (which read as an hour without a key): the caller plays on, with
  // the time the session has really used taken off.
  remote();
  start_session_clock(s);
  clock.steps = {{100, -3600}, {200, 7200}};
  link.type_at(280, "k");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "k");
  EXPECT_EQ(s.d.exit_reason, 0);
  EXPECT_EQ(s.d.seconds_allowed, 3600 - 280);
  link.type_at(clock.waited() + 290, "j");  // the idle time counts from the key
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "j");
  EXPECT_EQ(s.d.seconds_allowed, 3600 - 570);
  EXPECT_EQ(clock.time_text(), "13:09:30");
}

TEST_F(Input, MultiNodeSessionsStillEndAtTheWallClocksMidnight) {
  // Nodes share the day's files: the wall clock places midnight, the steady
  // one counts the caller's minutes.
  struct Case {
    double start;  // time of day the session starts, 30 minutes left
    double step;   // the system clock set 60 seconds in
    int32_t allowed;
  } cases[] = {
      {12 * 3600.0, -3600, 1795 - 60},
      {12 * 3600.0, 3600, 1795 - 60},
      {23 * 3600 + 50 * 60.0, -3600, 595 - 60},   // cut at midnight, no time given
      {23 * 3600 + 50 * 60.0, 60, 595 - 120},     // midnight one minute nearer
      {23 * 3600 + 50 * 60.0, 3600, 595 - 3660},  // tomorrow already: over
  };
  s.cfg.multi_node = -1;
  s.d.door_phase = 1;  // the end is only recorded
  for (const auto& c : cases) {
    clock.set(2026, 12, 22, c.start);
    int16_t minutes = 30;
    set_time_limit(s, minutes);
    s.d.exit_reason = 0;
    clock.advance(60);
    clock.step(c.step);
    update_time(s, true, false);
    EXPECT_EQ(s.d.seconds_allowed, c.allowed) << c.start << " " << c.step;
    EXPECT_EQ(s.d.exit_reason, c.allowed <= 0 ? 9 : 0) << c.start << " " << c.step;
  }
}

TEST_F(Input, PausesLastTheirLengthWhateverTheClockSays) {
  // A wait wakes a moment late, as poll() does; the system clock may be set
  // during the pause.
  struct LateClock : FakeClock {
    bool wait(std::span<pollfd> fds, double seconds) override {
      if (jump != 0) step(std::exchange(jump, 0));
      return FakeClock::wait(fds, seconds + 0.002);
    }
    double jump = 0;
  } late;
  FakeLink quiet;
  quiet.open = true;
  ScriptedConsole keyboard;
  Session ls{keyboard, quiet, late, random};
  ls.d.port_open = -1;
  struct Case {
    double start, seconds, jump;
  } cases[] = {
      {86399.3, 1, 0},  // the port notice started at 23:59:59.3
      {86399.3, 3, 0},
      {86399.7, 0.5, 0},  // ends at 00:00:00.2
      {86399.7, 1, 0},
      {86398, 5, 0},
      {86399.999, 0.0005, 0},
      {43200, 5, -3600},
      {43200, 5, 3600},
      {86398, 5, -86390},
  };
  for (bool keys : {false, true})
    for (const auto& c : cases) {
      late.set(2026, 12, 22, c.start);
      late.jump = c.jump;
      const double before = late.waited();
      door_wait(ls, c.seconds, keys);
      EXPECT_GE(late.waited() - before, c.seconds) << c.start << " " << c.seconds << " " << keys;
      EXPECT_LT(late.waited() - before, c.seconds + 0.01) << c.start << " " << c.seconds << " " << keys;
    }
}

TEST_F(Input, LocalSessionsNeverTimeOut) {
  console.type_at(1000, "z");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "z");
}

TEST_F(Input, WaitingNeverSpins) {
  remote();
  link.type_at(30, "k");
  door_get_key(s, 0);
  // One wait a second at most, plus the odd wake for the rounding edge.
  EXPECT_LE(link.flushes, 62);
}

TEST_F(Input, EndOfChatIsReported) {
  remote();
  s.d.chat_done = -1;
  link.type("a");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "END_CHAT");
  EXPECT_EQ(s.d.chat_done, 0);
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "a");
}

TEST_F(Input, CarrierLossWhileWaitingEndsTheSession) {
  remote();
  test::write_library_with(dir, 21, "NO CARRIER");
  link.drop_when_drained = true;
  link.type("a");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "a");
  EXPECT_THROW(door_get_key(s, 0), SessionEnd);
  EXPECT_EQ(s.d.exit_reason, 8);
}

// A caller's line that never stops sending keys the door skips (a held
// function key, line noise): the hang-up (or SIGTERM, which counts as one)
// still reaches the door once it comes, in a pause and at a prompt, with the
// rest of the stream left unread, and a pause still ends (it once read on for
// as long as the stream lasted, deaf to SIGTERM and to the sysop).
TEST_F(Input, AnEndlessStreamOfSkippedKeysStillLetsTheHangUpThrough) {
  constexpr long kLostAfter = 60, kCap = 1000000;
  // Bytes that never run out, at 100,000 a second.
  struct EndlessLink : FakeLink {
    EndlessLink(FakeClock& c, std::string_view b, long lost) : clock(c), bytes(b), lost_after(lost) {}
    bool serial_data_waiting() override { return reads < kCap; }
    int serial_read() override {
      clock.advance(1e-5);
      const char c = bytes[static_cast<size_t>(reads % static_cast<long>(bytes.size()))];
      if (++reads == lost_after) carrier_lost = true;
      return static_cast<uint8_t>(c);
    }
    FakeClock& clock;
    std::string_view bytes;
    long lost_after;
    long reads = 0;
  };
  auto session_on = [&](EndlessLink& link) {
    link.open = true;
    auto es = std::make_unique<Session>(console, link, clock, random);
    set_identity(*es);
    es->d = s.d;
    es->d.local_mode = 0;
    es->d.port_open = -1;
    return es;
  };
  test::write_library_with(dir, 21, "NO CARRIER");
  // A held F10 (a key the caller may not use), and NUL bytes (no key at all).
  for (const auto& [stream, pause] : {std::pair{std::string_view("\x1b[21~"), true},
                                      {std::string_view("\x1b[21~"), false},
                                      {std::string_view("\0", 1), true},
                                      {std::string_view("\0", 1), false}}) {
    EndlessLink endless(clock, stream, kLostAfter);
    auto es = session_on(endless);
    if (pause) {
      // A pause is only cut short by a hang-up (or ends the session when the
      // hang-up comes while it clears the line): either way it stops reading.
      try {
        door_wait(*es, 1, true);
      } catch (const SessionEnd& e) {
        EXPECT_EQ(e.reason, 8);
      }
    } else {
      EXPECT_THROW(door_get_key(*es, 0), SessionEnd);
      EXPECT_EQ(es->d.exit_reason, 8);
    }
    EXPECT_LT(endless.reads, kLostAfter + 100) << (pause ? "door_wait" : "door_get_key") << " on "
                                            << (stream.size() == 1 ? "NULs" : "F10s") << ": read on past the hang-up";
  }

  // With the line still up, a pause still ends by the clock, and the
  // sysop's F10 still throws the caller out.
  EndlessLink endless(clock, std::string_view("\0", 1), kCap + 1);
  auto es = session_on(endless);
  door_wait(*es, 1, true);
  EXPECT_LT(endless.reads, kCap / 2) << "the pause read the whole stream";
  console.press_at(0, 'D');
  try {
    door_get_key(*es, 0);
    FAIL() << "no session end";
  } catch (const SessionEnd& e) {
    EXPECT_EQ(e.reason, 10);
    EXPECT_TRUE(e.forced);
  }
}

TEST_F(Input, DoorWaitPassesMidnight) {
  // Each pause is bounded: one that misses its end across midnight fails
  // here, a little after the time it should have taken.
  auto door_wait = [&](Session& s, double seconds, bool key_ends) {
    const double tod = clock.time_of_day();
    clock.stop_at = clock.waited() + seconds + 60;
    clock.waits = 0;
    try {
      rb::door_wait(s, seconds, key_ends);
    } catch (const EventClock::Overrun&) {
      ADD_FAILURE() << "a pause of " << seconds << " s begun at " << tod << " s of the day had not ended a minute after";
    }
    clock.stop_at = 0;
  };
  clock.set(2026, 12, 22, 86400 - 2);
  door_wait(s, 5, false);
  EXPECT_EQ(clock.day(), 23);
  EXPECT_NEAR(clock.time_of_day(), 3, 1e-6);
  EXPECT_NEAR(clock.waited(), 5, 1e-6);

  remote();
  clock.set(2026, 12, 22, 86400 - 2);
  const double before = clock.waited();
  link.type("old");  // waiting before the pause: flushed
  link.type_at(before + 3.5, "k");
  door_wait(s, 5, true);
  EXPECT_EQ(s.d.in_key, "k");
  EXPECT_NEAR(clock.waited() - before, 3.5, 1e-6);
  EXPECT_NEAR(clock.time_of_day(), 1.5, 1e-6);

  // A pause ending exactly at midnight ends then, not a day later; so do
  // pauses begun a fraction of a second before it, and a key just past it
  // ends one at once.
  struct Case {
    double start, seconds, key_at;  // key_at: seconds into the pause, 0 for none
  } cases[] = {
      {86400 - 1, 1, 0},
      {86399.7, 0.5, 0},
      {86399.7, 1, 0},
      {86399.7, 1, 0.6},
      {86399.7, 0.5, 0.4},
  };
  for (bool keys : {false, true})
    for (const Case& c : cases) {
      clock.set(2026, 12, 22, c.start);
      const double start = clock.waited();
      if (c.key_at > 0) link.type_at(start + c.key_at, "k");
      s.d.in_key.clear();
      door_wait(s, c.seconds, keys);
      const double lasted = keys && c.key_at > 0 ? c.key_at : c.seconds;
      EXPECT_EQ(clock.day(), 23) << c.start << " " << c.seconds << " " << keys;
      EXPECT_NEAR(clock.waited() - start, lasted, 1e-6) << c.start << " " << c.seconds << " " << keys;
      EXPECT_EQ(s.d.in_key, keys && c.key_at > 0 ? "k" : "") << c.start << " " << c.seconds << " " << keys;
      link.later.clear();
      link.input.clear();
    }
}

TEST_F(Input, DoorWaitWithoutKeysLeavesTheKeyAlone) {
  remote();
  s.d.in_key = "kept";
  link.type("k");
  door_wait(s, 0.25, false);
  EXPECT_EQ(s.d.in_key, "kept");
  EXPECT_NEAR(clock.waited(), 0.25, 1e-9);
  EXPECT_EQ(link.input.size(), 1u);
}

TEST_F(Input, FlushInputDropsWaitingKeys) {
  remote();
  link.type("abc");
  console.type("z");
  flush_input(s);
  EXPECT_TRUE(link.input.empty());
  EXPECT_EQ(s.d.in_key, "");
  EXPECT_EQ(remote_key(s), "");
}

TEST_F(Input, LowTimeWarningWhenTheClockIsShown) {
  remote();
  s.d.clock_shown = -1;
  s.d.session_end = s.d.session_start + 150;
  s.d.minutes_shown = 60;
  link.type_at(10, "q");
  door_get_key(s, 0);
  EXPECT_EQ(s.d.in_key, "q");
  EXPECT_EQ(s.d.warning_due, 0);
  EXPECT_EQ(s.screen.row_text(18).substr(43, 30), std::string(30, ' '));
  EXPECT_GE(clock.waited(), 3);  // the warning's pause
  std::string sent = link.take();
  EXPECT_NE(sent.find("Warning ! "), std::string::npos);
  EXPECT_NE(sent.find(" Minutes Remaining"), std::string::npos);
  EXPECT_EQ(sent.find('\x07'), std::string::npos);  // no bells for a caller

  s.d.clock_shown = 0;  // off: no warning is raised at all
  clock.advance(60);
  update_time(s, true, false);
  EXPECT_EQ(s.d.warning_due, 0);
}

}  // namespace
}  // namespace rb
