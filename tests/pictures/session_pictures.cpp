// rb_pictures OUT_DIR: plays scripted sessions of the real door at a node,
// reads each screen back through the terminal emulator the tests use, and
// renders it with the VGA font (libansilove) the way `slbtool png` renders a
// library screen. Writes title.png, title-picture.png, menu.png, board.png, standings.png, setup.png and
// edit.png, the pictures of the README and the sysop guide.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/game_view.h"
#include "e2e/support/keys.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "platform/cp437.h"
#include "records/records.h"
#include "png.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::string out_dir;

[[noreturn]] void fail(const std::string& what, const ::testing::AssertionResult& r, const Door& d) {
  std::cerr << "rb_pictures: " << what << ": " << r.message() << "\n" << d.dump() << "\n";
  std::exit(1);
}

void need(const ::testing::AssertionResult& r, const Door& d, const std::string& what) {
  if (!r) fail(what, r, d);
}

// The door draws in bursts: a picture waits until nothing has come for a while.
void settle(Door& d) {
  size_t seen = d.raw().size();
  for (int quiet = 0; quiet < 4;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    d.pump();
    quiet = d.raw().size() == seen ? quiet + 1 : 0;
    seen = d.raw().size();
  }
}

// The terminal's cells back in the PC's screen layout: the glyph as its code
// page 437 byte, the colours as an attribute byte.
std::string cells_of(const Terminal& t) {
  std::string cells;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      TermCell cell = r <= t.rows() ? t.cell(r, c) : TermCell{};
      if (cell.reverse) std::swap(cell.fg, cell.bg);
      const std::string b = rb::utf8_to_cp437(cell.ch);
      cells += b.size() == 1 ? b[0] : '?';
      cells += static_cast<char>(((cell.bg & 7) << 4) | (cell.fg & 15));
    }
  return cells;
}

void picture(Door& d, const std::string& name) {
  settle(d);
  const std::string path = out_dir + "/" + name;
  const std::string err = rb::png::save(cells_of(d.screen()), path);
  if (!err.empty()) {
    std::cerr << "rb_pictures: " << err << "\n";
    std::exit(1);
  }
  std::cout << path << "\n";
  if (std::getenv("RB_PICTURES_DUMP")) std::cout << d.screen().dump() << "\n";
}

DoorOptions at_node(const NodeDir& node, const Day& day, std::vector<std::string> args) {
  DoorOptions o;
  o.args = std::move(args);
  o.dir = node.path();
  o.env = day.env;
  return o;
}

// A month under way: a few callers ahead of the sysop.
void seed_players(const NodeDir& node, const Day& day) {
  std::string dat;
  const std::pair<const char*, int64_t> callers[] = {
      {"DALE PORTER", 2740}, {"MAGGIE RUTH", 1915}, {"LONE WOLF", 860}, {"CAPTAIN HOOK", 310}};
  for (const auto& [name, money] : callers) dat += month_player(name, money, day.day, day.date).encode();
  node.write_file("RATLBONE.DAT", dat);
  // The month began on the 1st and today's upkeep is done.
  const std::string month_start = day.date.substr(0, 3) + "01" + day.date.substr(5);
  rb::ChampionRecord c = month_champions(month_start, static_cast<int16_t>(day.day));
  for (int past = 1; past < day.day && past <= 3; ++past) {
    c.day_champ_recno[static_cast<size_t>(past)] = static_cast<int16_t>(past);
    c.day_champ_name[static_cast<size_t>(past)] = rb::fixed_text(callers[past - 1].first, 30);
    c.day_champ_score[static_cast<size_t>(past)] = rb::to_fixed(callers[past - 1].second / 2);
  }
  node.write_file("RATLBONE.CHP", c.encode());
}

void game(const NodeDir& node, const ConfigLines& cfg, const Day& day) {
  Steps steps(node, cfg);
  Door d(at_node(node, day, {"LOCAL"}));
  Terminal& t = d.screen();
  need(d.wait_for_text("Press Any Key", 10), d, "the title");
  picture(d, "title.png");
  // The title screen, then the title picture, which waits five seconds or a key.
  need(d.send(" "), d, "leaving the title screen");
  need(d.wait_for_text("the house is open"), d, "the title picture");
  picture(d, "title-picture.png");
  need(d.send("x"), d, "leaving the title picture");
  need(steps.shown(d, 25), d, "the opening menu");
  picture(d, "menu.png");
  need(d.send("1"), d, "choosing to play");
  need(d.wait_for([&] { return number_at(t, 8, 62).has_value() || t.contains("Ah! New Blood"); }, 5, "the board"), d,
       "the board");
  if (!number_at(t, 8, 62)) d.send("x");
  need(steps.shown(d, 27), d, "the board");
  need(d.wait_for([&] { return number_at(t, 8, 62).has_value(); }, 5, "the money"), d, "the money");
  // A stake on "4" under the cursor, one on ODD, then a roll.
  need(steps.bet(d, "25", 3, 1), d, "the first stake");
  for (int spot = 2; spot <= 8; ++spot) need(steps.move(d, '2', spot), d, "moving to ODD");
  need(steps.bet(d, "50", 20, 4), d, "the stake on ODD");
  need(d.send(" "), d, "the roll");
  need(d.wait_for([&] { return t.text_at(16, 60, 2) == " 4"; }, 5, "the hand countdown"), d, "the roll");
  need(d.wait_for([&] { return read_dice(t).has_value(); }, 5, "the dice"), d, "the dice");
  picture(d, "board.png");
  need(steps.open_menu(d), d, "the end-of-hands menu");
  need(d.send("Q"), d, "quitting");
  need(steps.shown(d, 41), d, "the standings question");
  need(d.send("Y"), d, "asking for the standings");
  need(d.wait_for_text("Press Any Key"), d, "the standings");
  picture(d, "standings.png");
  need(d.send(" "), d, "leaving");
  if (d.wait_exit(10) != 0) fail("the game's exit", ::testing::AssertionFailure(), d);
}

void setup(const NodeDir& node, const ConfigLines& cfg, const Day& day) {
  // The form as a sysop's own system fills it, rather than test folders.
  ConfigLines shown = cfg;
  shown[5] = "/srv/bbs/node1/";
  shown[7] = "/srv/bbs/bulletins/SCORES.ASC";
  shown[8] = "/srv/bbs/bulletins/SCORES.ANS";
  node.write_config(shown);
  Door d(at_node(node, day, {"SETUP"}));
  need(d.wait_for_text("Enter the name of your Bulletin Board System.", 10), d, "the SETUP form");
  picture(d, "setup.png");
  // The end of input leaves SETUP without writing.
  d.hang_up();
  d.wait_exit(10);
}

void edit(const NodeDir& node, const ConfigLines& cfg, const Day& day) {
  Steps steps(node, cfg);
  Door d(at_node(node, day, {"EDIT"}));
  need(steps.shown(d, 45, 10), d, "the player list");
  need(d.wait_for_text("MAGGIE RUTH"), d, "the player list");
  need(d.send(keys::kDown), d, "choosing a player");
  settle(d);
  need(d.send(keys::kEnter), d, "opening a record");
  need(steps.shown(d, 47), d, "the record form");
  need(d.wait_for_text("This is the name of the player."), d, "the record form's help");
  picture(d, "edit.png");
  d.hang_up();
  d.wait_exit(10);
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  using namespace e2e;
  if (argc != 2) {
    std::cerr << "usage: rb_pictures OUT_DIR\n";
    return 2;
  }
  out_dir = fs::absolute(argv[1]).string();
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  NodeDir node;
  // The title picture the default content ships.
  node.write_file("RATLBONE.ANS", [] {
    std::ifstream in(std::string(RB_ASSET_DIR) + "/RATLBONE.ANS", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());
  ConfigLines cfg = node.config();
  node.write_config(cfg);
  const Day day = session_day("@2025-03-14 21:30:00");
  seed_players(node, day);
  game(node, cfg, day);
  edit(node, cfg, day);
  setup(node, cfg, day);
  return 0;
}
