/*
 * Runs several boards in one process. Each board gets a folder under the League's temporary root
 * with its own settings, key and fake session, and the calls enter that folder before they run
 * door code. A test normally plays sessions, runs exchange on the sending board, calls carry, and
 * runs exchange again on the receiving boards before it looks at a page.
 */
#include "league/league_support.h"

#include <fstream>
#include <sstream>

#include "game/table.h"
#include "league/exchange.h"
#include "league/hooks.h"
#include "league/page.h"
#include "game/player.h"

namespace rb::league::test {

Board::Board(const std::string& root, const std::string& board_id, const std::string& board_name)
    : id(board_id), name(board_name), dir(root + "/" + board_id) {
  // Also makes the board's own folder on the way, which the settings file and InBoard below need.
  fs::create_directories(in());
  fs::create_directories(out());
  set_identity(s);
  // A remote caller on the fake link: the caller's keys are read, not
  // dropped as local keys typed ahead are.
  s.d.local_mode = 0;
  s.d.port_open = -1;
  link.open = true;
  s.d.ansi_mode = 1;
  s.cfg.ascii_bulletin = "BULLETIN.ASC";
  s.cfg.ansi_bulletin = "BULLETIN.ANS";
  s.command_tail = "LEAGUE";
  install(s);
  std::ofstream(dir + "/RATLBONE.LGE") << "Board " << id << "\nLeague 7\nInbound in\nOutbound out\nRoster ../roster.txt\n";
  // The key file is found by a relative name, so the board's folder must be entered first;
  // otherwise the key would land in whatever folder the test runs in.
  InBoard here(*this);
  key = make_or_load_key().public_key;
}

std::string Board::read(const std::string& file) const {
  std::ifstream f(dir + "/" + file, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

League::League(const std::vector<std::pair<std::string, std::string>>& list, int number) {
  rb::test::write_blank_library(root);
  for (const auto& [id, name] : list) {
    boards.push_back(std::make_unique<Board>(root.path(), id, name));
    fs::copy_file(root.path() + "/RATLBONE.SLB", boards.back()->dir + "/RATLBONE.SLB");
    // The Board constructor has already written league 7; opening the file again empties it, so
    // another number replaces the settings whole.
    if (number != 7) {
      std::ofstream(boards.back()->dir + "/RATLBONE.LGE")
          << "Board " << id << "\nLeague " << number << "\nInbound in\nOutbound out\nRoster ../roster.txt\n";
    }
  }
  // Comes last because each row holds the public key its Board made while being built.
  write_roster();
}

Board& League::at(const std::string& id) {
  for (auto& b : boards)
    if (b->id == id) return *b;
  throw std::runtime_error("no board " + id);
}

void League::write_roster() {
  std::ofstream f(root.path() + "/roster.txt");
  f << "# the league's boards\n";
  for (auto& b : boards) f << b->id << " " << to_hex(b->key) << " " << b->name << "\n";
}

void League::session(Board& b, const std::string& player, int32_t won) {
  InBoard here(b);
  b.s.d.user_name = player;
  Game g(b.s);
  month_maintenance(g);
  load_player(g);
  // Needs the loaded player. A month score of 1500 dollars and 500 won give 2000, so repeated
  // visits add up instead of starting over.
  g.t.money = static_cast<int32_t>(fixed_to_dollars(g.player.month_score)) + won;
  g.t.day_score = static_cast<int32_t>(fixed_to_dollars(g.player.daily_scores[g.t.day_played])) + won;
  g.t.loans_total = g.player.loans;
  save_player(g);
  update_champions(g);
}

void League::carry() {
  for (auto& from : boards) {
    for (const std::string& name : files_in(from->out())) {
      // copy_file throws if the target exists, so a packet of the same name still waiting in an
      // Inbound stops the test.
      for (auto& to : boards)
        if (to != from) fs::copy_file(from->out() + "/" + name, to->in() + "/" + name);
      fs::remove(from->out() + "/" + name);
    }
  }
}

void League::write_settings(Board& b, const std::string& lines) {
  std::ofstream(b.dir + "/RATLBONE.LGE") << "Board " << b.id << "\nLeague 7\nInbound in\nRoster ../roster.txt\n" << lines;
}

int League::exchange(Board& b, const std::string& words) {
  InBoard here(b);
  b.s.command_tail = words.empty() ? "LEAGUE" : "LEAGUE " + words;
  return b.s.run_league(b.s);
}

std::vector<std::string> League::page(Board& b) {
  InBoard here(b);
  // Queued before the call, since nothing can type once the page is running on this thread.
  b.link.type("x");
  b.s.league_page(b.s);
  std::vector<std::string> rows;
  for (int r = 3; r <= 22; ++r) {
    std::string t = b.s.screen.row_text(r);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    // Blank rows are dropped, so an index into the result is not a screen row.
    if (!t.empty()) rows.push_back(t);
  }
  return rows;
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  // The directory iterator promises no order; sorting keeps runs alike.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace rb::league::test
