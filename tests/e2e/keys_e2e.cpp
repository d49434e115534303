// Keys as real terminals send them, in whole sessions. A caller's cursor keys
// move the board's cursor as 8, 2, 4 and 6 do, in both the forms terminals
// send; every other sequence does nothing at the board, in the menus, in the
// prompts and in the bet field, and DEL erases. At the sysop's console the
// modified function keys keep their modifier (Shift+F10 and Alt+F10 leave
// the caller playing), and EDIT reads both forms of Alt+Left and Alt+Right.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "door/calendar.h"
#include "e2e/support/door.h"
#include "e2e/support/game_view.h"
#include "e2e/support/keys.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"

namespace e2e {
namespace {

// Longer than the caller's pause after an ESC, so that whatever a sequence
// was going to do has been done.
constexpr auto kSettle = std::chrono::milliseconds(800);

// What the caller sees above the status area: characters and colours.
struct Snapshot {
  std::vector<TermCell> cells;
  std::string text;
};

Snapshot snapshot(const Terminal& t) {
  Snapshot s;
  for (int r = 1; r <= 23; ++r)
    for (int c = 1; c <= 80; ++c) s.cells.push_back(t.cell(r, c));
  s.text = t.dump();
  return s;
}

// The first cell that differs, or "" when none does.
std::string difference(const Snapshot& want, const Snapshot& got) {
  for (size_t i = 0; i < want.cells.size(); ++i) {
    const TermCell& a = want.cells[i];
    const TermCell& b = got.cells[i];
    // A blank's foreground is not to be seen.
    if (a.ch != b.ch || a.bg != b.bg || (a.ch != " " && a.fg != b.fg))
      return "at " + std::to_string(i / 80 + 1) + "," + std::to_string(i % 80 + 1) + ": \"" + a.ch + "\" " +
             std::to_string(a.fg) + " became \"" + b.ch + "\" " + std::to_string(b.fg) + "\nwanted:\n" + want.text +
             "\ngot:\n" + got.text;
  }
  return "";
}

// Junk a caller's terminal sends for keys the door gives no meaning: every
// letter inside them is a command somewhere (B bet, C clear, D menu, H help,
// P, Q, N, Y answers), and the digits move the cursor or pick a menu entry.
const std::string kJunk =
    "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~"   // Home End Ins Del PgUp PgDn
    "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[21~\x1b[24~"   // function keys
    "\x1b[1;2P\x1b[1;5Q\x1b[21;3~\x1b[Z"                         // modified ones, Shift-Tab
    "\x1b" "b\x1b" "c\x1b" "d\x1b" "h\x1b" "q\x1b" "n\x1b" "y";  // Alt letters

class CallerKeys : public ::testing::Test {
 protected:
  CallerKeys() : cfg(node.config("DOOR.SYS")), steps(node, cfg) {
    node.write_config(cfg);
    node.write_door_sys(CallerInfo{});
  }

  std::unique_ptr<Door> start() { return std::make_unique<Door>(fossil_with_console(node.path())); }

  // Sends `keys` and gives them time; the caller's screen must not change.
  ::testing::AssertionResult does_nothing(Door& d, const std::string& keys, const std::string& where) {
    d.pump();
    const Snapshot before = snapshot(d.screen());
    if (auto r = d.send(keys); !r) return r;
    std::this_thread::sleep_for(kSettle);
    d.pump();
    if (d.exited()) return ::testing::AssertionFailure() << where << ": the door ended\n" << d.dump();
    const std::string diff = difference(before, snapshot(d.screen()));
    if (!diff.empty()) return ::testing::AssertionFailure() << where << ": the screen changed " << diff;
    return ::testing::AssertionSuccess();
  }

  NodeDir node;
  ConfigLines cfg;
  Steps steps;
};

// The board after each move, made with the digits, with ESC [ A..D and with
// ESC O A..D: the same screens. Before the last move the caller's terminal
// sends every other kind of sequence, which leaves the board as it was.
TEST_F(CallerKeys, CursorKeysInBothFormsMoveTheBoardCursorAsTheDigits) {
  struct Move {
    char digit;
    char letter;  // the final byte of the cursor key
    int to;
  };
  const Move moves[] = {{'6', 'C', 10}, {'2', 'B', 11}, {'4', 'D', 2}, {'8', 'A', 1}, {'4', 'D', 25}, {'6', 'C', 1}};
  const char* forms[] = {nullptr, "\x1b[", "\x1bO"};

  std::vector<Snapshot> by_digits;
  for (const char* form : forms) {
    SCOPED_TRACE(form ? (std::string("form ESC ") + form[1]) : std::string("digits"));
    auto door = start();
    Door& d = *door;
    ASSERT_TRUE(steps.to_board(d));
    ASSERT_TRUE(steps.bet(d, "10", 3, 1));  // a stake for a stray "C" to clear
    size_t n = 0;
    for (const Move& m : moves) {
      std::string keys = form ? std::string(form) + m.letter : std::string(1, m.digit);
      if (form && &m == &moves[std::size(moves) - 1]) {
        ASSERT_TRUE(does_nothing(d, kJunk, "the board"));
      }
      ASSERT_TRUE(steps.move(d, keys, m.to)) << d.dump();
      const Snapshot now = snapshot(d.screen());
      if (!form) {
        by_digits.push_back(now);
      } else {
        const std::string diff = difference(by_digits[n], now);
        EXPECT_TRUE(diff.empty()) << "after move " << n + 1 << " " << diff;
      }
      ++n;
    }
    ASSERT_TRUE(steps.quit(d));
    EXPECT_EQ(d.wait_exit(), 0);
  }
}

// Menus, prompts and the bet field ignore sequences; DEL erases in the field.
TEST_F(CallerKeys, SequencesDoNothingInMenusPromptsAndTheBetField) {
  auto door = start();
  Door& d = *door;
  // The title; the sysop's FOSSIL notice is cut short by a key.
  const std::string menu_sig = steps.lib.signature(25, steps.macros);
  auto menu = [&] { return d.screen().contains(menu_sig); };
  auto title = [&] { return d.screen().contains("Press Any Key"); };
  ASSERT_TRUE(d.wait_for([&] { return title() || d.console().contains("Using Dectected Fossil"); }, 5, "the title"));
  if (!title()) {
    ASSERT_TRUE(d.send("x"));
    ASSERT_TRUE(d.wait_for([&] { return title() || menu(); }, 5, "the title's prompt"));
  }
  if (!menu()) {
    ASSERT_TRUE(d.send(" "));
    ASSERT_TRUE(steps.shown(d, 25));
  }

  // The opening menu: its entries are digits and "A".
  ASSERT_TRUE(does_nothing(d, kJunk + "\x1b[A\x1b[B\x1bOC\x1bOD", "the opening menu"));
  ASSERT_TRUE(d.send("1"));
  ASSERT_TRUE(d.wait_for([&] { return number_at(d.screen(), 8, 62).has_value() || d.screen().contains("Ah! New Blood"); },
                         5, "the board or the loan"));
  if (!number_at(d.screen(), 8, 62)) {
    ASSERT_TRUE(d.send("x"));
  }
  ASSERT_TRUE(steps.shown(d, 27));
  ASSERT_TRUE(d.wait_for([&] { return number_at(d.screen(), 8, 62) == 500; }, 5, "the money"));

  // The bet field: cursor keys and the rest put nothing in it; DEL erases.
  ASSERT_TRUE(d.send("B"));
  ASSERT_TRUE(steps.shown(d, 54));
  ASSERT_TRUE(d.wait_for([&] { return d.screen().cell(14, 69).bg == 7; }, 5, "the amount field"));
  ASSERT_TRUE(d.send(kJunk + "\x1b[A\x1b[D\x1bOB\x1bOC" "3\x7f" + kJunk + "40\r"));
  ASSERT_TRUE(d.wait_for([&] { return d.screen().text_at(3, 1, 5) == "$40  "; }, 5, "the stake $40")) << d.dump();

  // The end-of-hands menu (P, C, Q) and the standings question (Y, N).
  ASSERT_TRUE(steps.open_menu(d));
  ASSERT_TRUE(does_nothing(d, kJunk + "\x1b[C\x1b[D\x1bOA", "the end-of-hands menu"));
  ASSERT_TRUE(d.send("Q"));
  ASSERT_TRUE(steps.shown(d, 41));
  ASSERT_TRUE(does_nothing(d, kJunk + "\x1b[B\x1bOD", "the standings question"));
  ASSERT_TRUE(d.send("N"));
  EXPECT_EQ(d.wait_exit(), 0);
  ASSERT_EQ(node.players().size(), 1u);
  EXPECT_EQ(node.players()[0].month_score, rb::to_fixed(500)) << "no hand was played";
}

// At the console: Shift+F10 and Alt+F10 (both forms) leave the caller
// playing, Shift+F1 adds no minute; the chat takes the caller's DEL as a
// backspace and ignores a cursor key; F10 still throws the caller out.
TEST_F(CallerKeys, ModifiedSysopKeysLeaveTheCallerPlaying) {
  auto door = start();
  Door& d = *door;
  ASSERT_TRUE(steps.to_board(d));
  ASSERT_TRUE(d.wait_for([&] { return number_at(d.console(), 24, 77).has_value(); }, 5, "the minutes"));
  const long minutes = *number_at(d.console(), 24, 77);

  for (const char* key : {"\x1b[21;2~", "\x1b[21;3~", "\x1b\x1b[21~", "\x1b[1;2P", "\x1b[1;3P", "\x1b\x1bOP"}) {
    ASSERT_TRUE(d.console_send(key));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(steps.move(d, '6', 10)) << "the caller plays on\n" << d.dump();
  EXPECT_FALSE(d.exited());
  EXPECT_EQ(number_at(d.console(), 24, 77), minutes) << d.dump();
  ASSERT_TRUE(d.console_send(keys::kF1));
  ASSERT_TRUE(d.wait_for([&] { return number_at(d.console(), 24, 77) == minutes + 1; }, 5, "F1's minute"));

  ASSERT_TRUE(d.console_send(keys::kF7));
  ASSERT_TRUE(steps.shown(d, 22));
  ASSERT_TRUE(d.send("ab\x7f" "c\x1b[A\x1bOB" "d"));
  ASSERT_TRUE(d.wait_for([&] { return d.screen().text_at(12, 20, 4) == "acd "; }, 5, "the caller's chat line"))
      << d.dump();
  EXPECT_EQ(d.console().text_at(12, 20, 4), "acd ");
  ASSERT_TRUE(d.console_send(keys::kEsc));
  ASSERT_TRUE(d.wait_for([&] { return !d.screen().contains(steps.lib.signature(22, steps.macros)); }, 5,
                         "the chat closed"));

  ASSERT_TRUE(d.console_send(keys::kF10));
  ASSERT_TRUE(d.wait_for_text("* Sysop Forcing You Back To BBS *"));
  EXPECT_EQ(d.wait_exit(), 0);
  auto log = node.log_lines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].substr(10), " Forced Off By Sysop");
}

// EDIT: Alt+Left and Alt+Right as xterm sends them (ESC [ 1 ; 3 D) and as
// PuTTY and rxvt do (ESC ESC [ D) change the day; neither opens the exit
// prompt or saves.
TEST(EditKeys, AltLeftAndAltRightInBothFormsChangeTheDay) {
  NodeDir node;
  node.write_config(node.config());
  rb::PlayerRecord p;
  p.player_name = rb::fixed_text("PLAYER ONE", 30);
  p.last_played = "01-02-2025";
  node.write_file("RATLBONE.DAT", p.encode());
  const std::string file = node.read_file("RATLBONE.DAT");

  const Day day = session_day("@2025-03-14 12:00:00");
  const int month = std::stoi(day.date.substr(0, 2));
  const int year = std::stoi(day.date.substr(6, 4));
  const int days = rb::days_in_month(month, year);
  auto caption = [&](int d) {
    return rb::month_name(static_cast<int16_t>(month)) + " " + rb::day_ordinal(static_cast<int16_t>(d)) + "  ";
  };
  auto before = [&](int d, int by) { return (d - 1 - by + 2 * days) % days + 1; };

  DoorOptions o;
  o.args = {"EDIT"};
  o.dir = node.path();
  o.env = day.env;
  Door d(std::move(o));
  Terminal& t = d.screen();
  ASSERT_TRUE(d.wait_for_text("PLAYER ONE")) << d.dump();
  ASSERT_TRUE(d.send(keys::kEnter));
  ASSERT_TRUE(d.wait_for_text("This is the name of the player.")) << d.dump();
  const std::string today = caption(day.day);
  ASSERT_EQ(t.text_at(7, 49, static_cast<int>(today.size())), today) << d.dump();

  struct Step {
    const char* keys;
    int day;
  } steps_[] = {
      {"\x1b[1;3D", before(day.day, 1)}, {"\x1b\x1b[D", before(day.day, 2)}, {"\x1b\x1b[C", before(day.day, 1)},
      {"\x1b[1;3C", day.day},            {"\x1b\x1bOD", before(day.day, 1)},
  };
  for (const Step& s : steps_) {
    const std::string want = caption(s.day);
    ASSERT_TRUE(d.send(s.keys));
    ASSERT_TRUE(d.wait_for([&] { return t.text_at(7, 49, static_cast<int>(want.size())) == want; }, 5,
                           "the caption " + want))
        << d.dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(t.contains("Leave this record")) << "no exit prompt\n" << d.dump();
  }
  // Esc opens the exit prompt now, and "A" abandons: nothing was saved.
  ASSERT_TRUE(d.send(keys::kEsc));
  ASSERT_TRUE(d.wait_for_text("Leave this record")) << d.dump();
  ASSERT_TRUE(d.send("a"));
  ASSERT_TRUE(d.wait_for_text("PLAYER ONE"));
  ASSERT_TRUE(d.send(keys::kEsc));
  EXPECT_EQ(d.wait_exit(), 0);
  EXPECT_EQ(node.read_file("RATLBONE.DAT"), file);
}

}  // namespace
}  // namespace e2e
