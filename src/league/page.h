#pragma once
// What callers and the BBS see of the league: the league page after the
// board's own standings, and the LEAGUE.ASC / LEAGUE.ANS bulletins beside the
// board's bulletins.
#include <string>

#include "door/session.h"
#include "league/settings.h"
#include "league/table.h"

namespace rb::league {

constexpr size_t kPageRows = 20;
constexpr size_t kBulletinRows = 10;

// "December 2026" for "2026-12".
std::string month_title(const std::string& month);

// The month's rows of boards on the roster (a board struck off the roster
// no longer counts).
std::vector<LeagueRow> roster_rows(const Table& t, const Roster& r, const std::string& month);

// `league` is what callers see it called (league_title). One page: the top 20 across the boards with their board's name and last
// month's league champion; waits for a key.
void show_league_page(Session& s, const Table& t, const Roster& r, const std::string& league, const std::string& month);

// A whole league bulletin (lines ended by CR LF), ANSI or plain.
std::string league_bulletin_text(const Table& t, const Roster& r, const std::string& league, const std::string& month, bool ansi);
// The league bulletins' file names, beside the board's own bulletins.
inline constexpr const char* kLeagueBulletinAnsi = "LEAGUE.ANS";
inline constexpr const char* kLeagueBulletinPlain = "LEAGUE.ASC";
// The folder the league bulletins go in, ready to put a file name after:
// that of the board's plain bulletin (configuration line 8), "" when that
// names a file in the current folder.
std::string league_bulletin_folder(const std::string& plain_bulletin);
// Writes LEAGUE.ASC and LEAGUE.ANS in the folder of the board's plain
// bulletin; nothing when configuration line 8 is empty.
void write_league_bulletins(Session& s, const Table& t, const Roster& r, const std::string& league, const std::string& month);

}  // namespace rb::league
