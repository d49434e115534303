#pragma once
// Boards of one league for the league's tests: each in a folder of its own
// (its door folder, with Inbound and Outbound inside), on fakes, sharing one
// roster; the test carries packets between the folders as a mailer would.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "door/session.h"
#include "game/game.h"
#include "league/keys.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/link.h"
#include "platform/random.h"
#include "records/records_support.h"
#include "support/test_session.h"

namespace rb::league::test {

namespace fs = std::filesystem;

struct Board {
  Board(const std::string& root, const std::string& id, const std::string& name);

  std::string id, name, dir;
  FakeClock clock{2026, 12, 10};
  FakeLink link;
  ScriptedConsole console;
  ScriptedRandom random;
  Session s{console, link, clock, random};
  PublicKey key{};

  std::string in() const { return dir + "/in"; }
  std::string out() const { return dir + "/out"; }
  std::string read(const std::string& name) const;
};

// Runs in a board's folder, as the door runs in its own.
class InBoard {
 public:
  explicit InBoard(const Board& b) : old_(fs::current_path()) { fs::current_path(b.dir); }
  ~InBoard() { fs::current_path(old_); }

 private:
  fs::path old_;
};

struct League {
  explicit League(const std::vector<std::pair<std::string, std::string>>& boards, int number = 7);
  Board& at(const std::string& id);
  // The roster every board reads (rewritten after a change).
  void write_roster();
  // The board's RATLBONE.LGE: its ID, league 7, Inbound in, the roster, and
  // these lines (Outbound among them).
  void write_settings(Board& b, const std::string& lines);
  // A caller's visit: the day's maintenance, the player found or made, the
  // money won and saved, the champions updated: what a session leaves.
  void session(Board& b, const std::string& player, int32_t won);
  // Every board's Outbound packets into every other board's Inbound.
  void carry();
  // `ratlbone LEAGUE` (or LEAGUE and these words) on a board: its exit code.
  int exchange(Board& b, const std::string& words = "");
  // The league page's rows as the caller sees them (rows 3 to 22).
  std::vector<std::string> page(Board& b);

  rb::test::TempDir root;
  std::vector<std::unique_ptr<Board>> boards;
};

std::vector<std::string> files_in(const std::string& dir);

}  // namespace rb::league::test
