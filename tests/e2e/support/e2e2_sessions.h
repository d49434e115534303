#pragma once
// Short whole sessions for the month, multi-node and chat tests: a clock set
// to a given day, a local DOOR.SYS for a named player, the way out of the
// opening menu, and the fixtures of a month under way.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"
#include "records/records.h"

namespace e2e {

// libfaketime starting the clock at `when` ("yyyy-mm-dd hh:mm:ss") and
// letting it run at the real rate; the monotonic clock, which the door's
// waits use, is left alone.
std::vector<std::string> clock_from(const std::string& when);

// The lines of a DOOR.SYS for a caller at the node's own keyboard ("COM0:"),
// with the player's name on line 10 and the minutes left on line 19.
std::vector<std::string> local_door_sys(const std::string& name, int minutes = 60);

// On a multi-node system the door may wait for other nodes' files a second
// at a time, so the steps that touch the files are given this long.
constexpr double kFilePatience = 30;

// Makes `cfg` a multi-node system of `nodes` nodes allowing `hands_per_day`
// hands, each node's drop file in its folder NODEk (found through RBNODE),
// and writes it with the folders.
void set_up_nodes(const NodeDir& node, ConfigLines& cfg, int nodes, int hands_per_day);

// A session on node k of such a system for `player`, the caller at the
// node's own keyboard (a pty): writes the node's DOOR.SYS; `env` is passed
// on with RBNODE added.
DoorOptions node_session(const NodeDir& node, int k, const std::string& player, std::vector<std::string> env);

// One hand on the board with 10 staked on spot 1: Space, the hand
// countdown shows `hands_left`, and `money` settles by what the dice say.
::testing::AssertionResult play_hand(Door& d, int hands_left, long& money);

// From the title to the opening menu: the day's maintenance and the
// player's load run on the way.
::testing::AssertionResult title_to_menu(Door& d, const Steps& steps);

// From the menu's "4" and "Y": the session ends with "Quit Before Playing".
// Waits for the door to exit with status 0.
::testing::AssertionResult leave_before_playing(Door& d, const Steps& steps);

// From the board: "D", "Q" (the player is saved and the champions updated)
// and "N" to the standings; waits for the door to exit with status 0.
::testing::AssertionResult quit_from_board(Door& d, const Steps& steps);

// A record of the month's file: a player who played three hands on `day`
// and has `money` in the bank.
rb::PlayerRecord month_player(const std::string& name, int64_t money, int day, const std::string& date);

// The champion file of a month under way: last month's and the all-time
// champion as given, every day slot "Nobody Yet", maintenance done on
// `maint_day`, the month begun on `month_start` (mm-dd-yyyy).
rb::ChampionRecord month_champions(const std::string& month_start, int16_t maint_day);

// Day `day`'s champion in a champion file: record `recno`, `name`, `score`.
void set_day_champion(rb::ChampionRecord& c, size_t day, int16_t recno, const std::string& name, int64_t score);

// The champion file of the month under way on `day` before anyone scored:
// "OLD SALT" last month's and the all-time champion since the month's first,
// every day slot "Nobody Yet", maintenance done on `maint_day`.
rb::ChampionRecord unscored_champions(const Day& day, int16_t maint_day);

}  // namespace e2e
