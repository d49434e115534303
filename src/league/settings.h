#pragma once
// The league's settings and roster: plain text the sysop writes and the door
// only reads. RATLBONE.LGE in the door folder turns the league on.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rb::league {

// A settings, roster, key or table file the league cannot use: the text says
// which file and why.
struct LeagueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr size_t kMaxBoardId = 12;
constexpr size_t kMaxBoardName = 40;
constexpr int kMaxLeague = 999;

struct Settings {
  std::string board_id;                // upper case
  int league = 0;                      // 1..999
  std::string inbound;                 // folder
  std::vector<std::string> outbound;   // one folder or more (one per link)
  std::string roster;                  // file
  std::string name;                    // the league's name for callers ("" : "league 7")
  std::optional<std::array<unsigned char, 32>> coordinator;  // the key that signs rosters
  bool hub = false;                    // passes every packet it accepts on to every link
};

constexpr size_t kMaxLeagueName = 30;

using PublicKey = std::array<unsigned char, 32>;

struct RosterEntry {
  PublicKey key{};
  std::string name;  // the board's name as callers see it
};
using Roster = std::map<std::string, RosterEntry>;  // by board ID

// 1-12 letters, digits or "-"; upper-cased on the way in, so IDs match in
// any case.
std::optional<std::string> board_id(std::string_view text);

// RATLBONE.LGE's text; relative paths are taken from `door_dir`. Raises
// LeagueError for an unknown keyword, a bad value or a missing line.
Settings parse_settings(std::string_view text, const std::string& door_dir);
// "ID HEXKEY Board name..." lines; "#" starts a comment. An ID or a key
// listed twice is refused: one key speaking for two boards could send
// packets for both.
Roster parse_roster(std::string_view text);

// What callers see the league called: its Name, else "league 7" (or
// "League 7" at the start of a title).
std::string league_title(const Settings& s, bool capital);

// A board name, a player name or any text from outside that reaches a
// caller's screen: control bytes become blanks, surrounding blanks go.
std::string clean_text(std::string_view text);

// The settings file's name in the door folder, and whether it is there.
inline constexpr const char* kSettingsFile = "RATLBONE.LGE";
bool league_on();
// Reads RATLBONE.LGE from the current folder (the door folder).
Settings load_settings();
Roster load_roster(const Settings& s);
// The roster, or none while the board waits for the coordinator's first.
Roster roster_if_any(const Settings& s);
// What a board without a roster file is told.
inline constexpr const char* kNoRoster = "no roster yet: ask the coordinator";

}  // namespace rb::league
