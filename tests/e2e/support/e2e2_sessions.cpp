/*
 * Prepares the inputs of a session (clock, drop file, node configuration, month records) and
 * drives a running door through it with keys and screen waits. set_up_nodes has to run before
 * node_session, which writes into a folder the first one creates and returns the options a Door is
 * started with. The driving functions stop at the first step that fails and hand its explanation
 * back. play_hand carries the expected bank from hand to hand through its `money` argument.
 */
#include "e2e/support/e2e2_sessions.h"

#include <filesystem>

#include "e2e/support/game_view.h"

namespace e2e {

std::vector<std::string> clock_from(const std::string& when) {
  return {"LD_PRELOAD=" + faketime_library(), "FAKETIME=@" + when, "FAKETIME_DONT_FAKE_MONOTONIC=1"};
}

std::vector<std::string> local_door_sys(const std::string& name, int minutes) {
  return {"COM0:", "0", "8", "1", "38400", "Y", "N", "Y", "Y",
          name,  // 10
          "Harbour Town, ME", "207-555-0100", "207-555-0199", "", "30", "112", "01-14-1995",
          std::to_string(minutes * 60),
          std::to_string(minutes),  // 19
          "GR", "23", "Y", "1,2,3", "1", "12-31-1999", "17", "Z", "3", "42", "0", "9999", "03-04-1961",
          "C:\\BBS\\MAIN\\", "C:\\BBS\\GEN\\", "Sam Sysop", "", "00:05", "Y", "N", "Y", "7", "0",
          "01-14-1995", "20:15", "19:02", "99", "0", "120", "4711", "Likes dice", "3", "12"};
}

void set_up_nodes(const NodeDir& node, ConfigLines& cfg, int nodes, int hands_per_day) {
  cfg[1] = "Y";
  // %RBNODE% is written literally, so one configuration serves all the nodes: a session with
  // RBNODE=2 is led to NODE2/.
  cfg[5] = node.path() + "/NODE%RBNODE%/";
  cfg[11] = std::to_string(hands_per_day);
  node.write_config(cfg);
  for (int k = 1; k <= nodes; ++k) std::filesystem::create_directory(node.file("NODE" + std::to_string(k)));
}

DoorOptions node_session(const NodeDir& node, int k, const std::string& player, std::vector<std::string> env) {
  node.write_lines("NODE" + std::to_string(k) + "/DOOR.SYS", local_door_sys(player));
  DoorOptions o;
  o.dir = node.path();
  o.link = CallerLink::Pty;
  // Without this a pty caller would be read as code page 437.
  o.screen_input = Terminal::Input::Utf8;
  o.caller_rows = 25;
  o.env = std::move(env);
  o.env.push_back("RBNODE=" + std::to_string(k));
  return o;
}

::testing::AssertionResult play_hand(Door& d, int hands_left, long& money) {
  const std::string countdown = " " + std::to_string(hands_left);
  if (auto r = d.send(" "); !r) return r;
  if (auto r = d.wait_for([&] { return d.screen().text_at(16, 60, 3) == countdown; }, 10, "the hand countdown"); !r)
    return r;
  auto dice = read_dice(d.screen());
  if (!dice) return ::testing::AssertionFailure() << "no dice\n" << d.dump();
  // The expected bank comes from the dice on screen, not from the door's own sum: a total of 4
  // wins 500 on the stake of 10, any other total loses the 10. `money` changes only once the
  // screen agrees, so a failed hand leaves it as it was.
  const long want = money + settle({{1, 10}}, *dice).delta();
  if (auto r = d.wait_for([&] { return number_at(d.screen(), 8, 62) == want; }, 10, "the settled money"); !r)
    return r;
  money = want;
  return ::testing::AssertionSuccess();
}

namespace {

::testing::AssertionResult exits_cleanly(Door& d) {
  const int status = d.wait_exit(kFilePatience);
  if (status != 0) return ::testing::AssertionFailure() << "exit status " << status << "\n" << d.dump();
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult title_to_menu(Door& d, const Steps& steps) {
  const std::string menu_sig = steps.lib.signature(25, steps.macros);
  auto menu = [&] { return d.screen().contains(menu_sig); };
  if (auto r = d.wait_for([&] { return menu() || d.screen().contains("Press Any Key"); }, 10, "the title");
      !r)
    return r;
  // The door may reach the menu without stopping at the title; a space sent then would land in the
  // menu as a choice.
  if (menu()) return ::testing::AssertionSuccess();
  if (auto r = d.send(" "); !r) return r;
  return steps.shown(d, 25, kFilePatience);
}

::testing::AssertionResult leave_before_playing(Door& d, const Steps& steps) {
  if (auto r = title_to_menu(d, steps); !r) return r;
  if (auto r = d.send("4"); !r) return r;
  if (auto r = steps.shown(d, 35); !r) return r;
  if (auto r = d.send("Y"); !r) return r;
  return exits_cleanly(d);
}

::testing::AssertionResult quit_from_board(Door& d, const Steps& steps) {
  if (auto r = steps.open_menu(d); !r) return r;
  if (auto r = d.send("Q"); !r) return r;
  // "Q" saves to the shared files, hence the longer wait.
  if (auto r = steps.shown(d, 41, kFilePatience); !r) return r;
  if (auto r = d.send("N"); !r) return r;
  return exits_cleanly(d);
}

// `day` indexes the daily arrays directly, with slot 0 unused, and `date` is stored as given, so
// the two must be kept in step by the caller. The day's score is half the bank, rounded down (5001
// gives 2500), and 0 for a bank of zero or less.
rb::PlayerRecord month_player(const std::string& name, int64_t money, int day, const std::string& date) {
  rb::PlayerRecord p;
  p.player_name = rb::fixed_text(name, 30);
  p.month_score = rb::to_fixed(money);
  p.daily_scores[static_cast<size_t>(day)] = rb::to_fixed(money > 0 ? money / 2 : 0);
  p.days_played = 1;
  p.loans = 500;
  for (size_t d = 1; d <= 31; ++d) p.hands_allowed[d] = 5;
  p.played_flags[static_cast<size_t>(day)] = -1;
  p.hands_played[static_cast<size_t>(day)] = 3;
  p.last_played = rb::fixed_text(date, 10);
  return p;
}

rb::ChampionRecord month_champions(const std::string& month_start, int16_t maint_day) {
  rb::ChampionRecord c;
  c.last_champ_name = rb::fixed_text("OLD SALT", 30);
  c.last_champ_score = rb::to_fixed(2500);
  c.last_champ_date = rb::fixed_text(month_start, 10);
  c.best_champ_name = rb::fixed_text("GRAND OLD SALT", 30);
  c.best_champ_score = rb::to_fixed(4000);
  c.best_champ_date = rb::fixed_text("07-01-2026", 10);
  for (size_t d = 1; d <= 31; ++d) c.day_champ_name[d] = rb::fixed_text("Nobody Yet", 30);
  c.maint_day = maint_day;
  return c;
}

// The three arrays are parallel, so they are set together for the same day.
void set_day_champion(rb::ChampionRecord& c, size_t day, int16_t recno, const std::string& name, int64_t score) {
  c.day_champ_recno[day] = recno;
  c.day_champ_name[day] = rb::fixed_text(name, 30);
  c.day_champ_score[day] = rb::to_fixed(score);
}

rb::ChampionRecord unscored_champions(const Day& day, int16_t maint_day) {
  rb::ChampionRecord c;
  c.last_champ_name = rb::fixed_text("OLD SALT", 30);
  // Takes the month and year out of mm-dd-yyyy, so "03-14-2025" becomes "03-01-2025". The
  // champions' scores stay as the record initialises them.
  c.last_champ_date = day.date.substr(0, 2) + "-01-" + day.date.substr(6, 4);
  c.best_champ_name = rb::fixed_text("OLD SALT", 30);
  c.best_champ_date = c.last_champ_date;
  for (size_t d = 1; d <= 31; ++d) c.day_champ_name[d] = rb::fixed_text("Nobody Yet", 30);
  c.maint_day = maint_day;
  return c;
}

}  // namespace e2e
