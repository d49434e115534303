#include "door/input.h"
#include "game/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <span>
#include <utility>

#include "door/output.h"
#include "library_fixture.h"
#include "support/test_session.h"

namespace rb {
namespace {

using test::esc;

// A fake clock whose waits end when the next scripted key is due, as a real
// wait ends when a key arrives.
struct EventClock : FakeClock {
  bool wait(std::span<pollfd> fds, double seconds) override {
    if (next_event) {
      double due = next_event() - waited();
      if (due > 0 && due < seconds) seconds = due;
    }
    return FakeClock::wait(fds, seconds);
  }
  std::function<double()> next_event;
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

TEST_F(Input, CallersEscapeSequencesArriveOneCharacterAtATime) {
  remote();
  link.type("\x1b[A");
  for (const char* want : {"\x1b", "[", "A"}) {
    door_get_key(s, 0);
    EXPECT_EQ(s.d.in_key, want);
  }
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

TEST_F(Input, TimeUpAndDownLimits) {
  struct Case {
    double tod;
    int32_t allowed;
    int16_t multi;
    bool up;
    int32_t end_moves;
  } cases[] = {
      {12 * 3600, 97 * 60 + 59, 0, true, 60},   // 97 minutes: one more
      {12 * 3600, 98 * 60, 0, true, 0},         // 98 or more: nothing
      {86400 - 100, 90, 0, true, 60},           // below the seconds left in the day
      {86400 - 100, 100, 0, true, 0},
      {86400 - 100, 95, -1, true, 0},           // multi-node keeps 5 seconds before midnight
      {86400 - 100, 94, -1, true, 60},
      {12 * 3600, 60, 0, false, 0},             // a minute or less: nothing taken
      {12 * 3600, 61, 0, false, -60},
  };
  for (const auto& c : cases) {
    clock.set(2026, 12, 22, c.tod);
    s.cfg.multi_node = c.multi;
    const int32_t now = now_seconds(s);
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

TEST_F(Input, DoorWaitPassesMidnight) {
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

  // A pause ending exactly at midnight ends then, not a day later.
  for (bool keys : {false, true}) {
    clock.set(2026, 12, 22, 86400 - 1);
    const double start = clock.waited();
    door_wait(s, 1, keys);
    EXPECT_EQ(clock.day(), 23) << keys;
    EXPECT_NEAR(clock.waited() - start, 1, 1e-6) << keys;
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
