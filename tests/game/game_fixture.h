#pragma once
// A game session on fakes for the table's tests: a remote caller whose keys
// arrive paced in fake time (the door drops keys typed ahead into a pause, as
// a real caller's would be), a screen library of placeholders that name
// themselves, a player record and the table.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "door/session.h"
#include "game/game.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/link.h"
#include "platform/random.h"
#include "support/test_session.h"

namespace rb::test {

// Thrown when the code asks for a key after the script has run out.
struct ScriptDone {};

// A caller typing one key at a time: each key arrives `gap` seconds (fake
// time) after the one before it was read, so no key falls into the pauses
// between (roll animation, new-blood message, the last hand's results).
class PacedLink : public FakeLink {
 public:
  explicit PacedLink(FakeClock& clock);
  void keys(std::string_view text, double gap = 10);
  bool serial_data_waiting() override;
  int serial_read() override;
  bool script_empty() const { return script_.empty(); }
  // Lowest and highest stack addresses seen when a key was read: how deep
  // the door's call chain went between the keys.
  uintptr_t lowest_frame = UINTPTR_MAX;
  uintptr_t highest_frame = 0;

 private:
  struct Key {
    char ch;
    double gap;
  };
  FakeClock& clock_;
  std::deque<Key> script_;
  double last_read_;
};

// The sysop's console. Keys in `after_caller` are pressed only once the
// caller has typed everything scripted so far (the sysop steps in while the
// caller waits at a prompt); `caller_then` is what the caller types after
// them.
class ChatConsole : public ScriptedConsole {
 public:
  explicit ChatConsole(PacedLink& link) : link_(link) {}
  std::string read_key() override;
  bool key_waiting() override;

  std::deque<std::string> after_caller;
  std::string caller_then;

 private:
  void release();
  PacedLink& link_;
  bool released_ = false;
};

// Screens of the test library: every number 1..60 prints "{N}" at row 23,
// column 70, so the sequence of screens shows in what the caller received.
std::string placeholder_library();

struct GameFixture {
  GameFixture();

  // Screen numbers shown so far, in order.
  std::vector<int> screens() const;
  // Characters on the local screen.
  std::string text_at(int row, int col, size_t len) const;
  int fg_at(int row, int col) const;
  int bg_at(int row, int col) const;
  // Runs the table cycle from `first` until the script has run out (returns
  // -1) or the session ends (returns the reason).
  int run(Step first);
  // Queues the dice of one roll (the animation draws 4, 4 and 5 faces; the
  // last of each counts).
  void push_roll(int a, int b, int c);
  // Loads the caller's record from RATLBONE.DAT (creating it): a new player.
  void load_record();
  // A player who is not new, with the day's allowance and money.
  void returning_player(int32_t money, int16_t allowed = 40, int16_t played = 0);

  TempDir dir;
  FakeClock clock;
  PacedLink link{clock};
  ChatConsole console{link};
  ScriptedRandom random;
  Session s{console, link, clock, random};
  Game g{s};
};

}  // namespace rb::test
