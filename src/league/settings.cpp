/*
 * Turns the settings file and the roster file into checked structures, or raises a LeagueError at
 * the first thing wrong. Both parsers work alike: a line loses its comment and outer blanks, is
 * split at its first blank, and its parts are checked before they are stored. Settings come first,
 * since they hold the path the roster is loaded from. Nothing is cached, so each load reads its
 * file again.
 */
#include "league/settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/numbers.h"
#include "league/keys.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace rb::league {

namespace {

// A line without its comment and surrounding blanks.
std::string content(std::string_view line) {
  // A "#" anywhere in the line starts the comment, so no path or name can contain one.
  const size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  std::string out(line);
  // split_word looks for spaces alone, so tabs must be turned into spaces first.
  for (char& c : out)
    if (c == '\t') c = ' ';
  return trim(out);
}

// First word and the rest, blanks between them dropped.
std::pair<std::string, std::string> split_word(const std::string& line) {
  // Expects a line already through content or trim; a leading blank would give an empty first
  // word. A line of one word gives an empty rest, which the callers handle as a missing value.
  const size_t sp = line.find(' ');
  if (sp == std::string::npos) return {line, {}};
  return {line.substr(0, sp), trim(line.substr(sp + 1))};
}

// "in" with the door folder "/bbs/door" becomes "/bbs/door/in"; an absolute path stays as written.
std::string from_door_dir(const std::string& path, const std::string& door_dir) {
  if (path.empty() || path[0] == '/' || door_dir.empty()) return path;
  return door_dir + "/" + path;
}

std::string current_dir() {
  std::string buf(4096, '\0');
  if (!::getcwd(buf.data(), buf.size())) return ".";
  // getcwd ends the path with a zero byte inside the 4096-byte buffer; the rest is cut off so that
  // it does not end up in joined paths.
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

std::string read_text(const std::string& path, const char* what) {
  // A failed read is raised again as LeagueError, so callers meet the same error type as for a bad
  // line.
  try {
    return read_file(path);
  } catch (const RuntimeError&) {
    throw LeagueError(std::string(what) + " " + path + " cannot be read");
  }
}

}  // namespace

std::optional<std::string> board_id(std::string_view text) {
  if (text.empty() || text.size() > kMaxBoardId) return std::nullopt;
  std::string id;
  for (char c : text) {
    // Plain ASCII ranges, so the locale has no say. "alpha-1" comes back as "ALPHA-1"; a blank,
    // "_", "." or "/" refuses the whole ID.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return std::nullopt;
    id += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return id;
}

std::string clean_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Where char is signed, bytes from 128 up would be negative and count as below 32; the cast
    // keeps them from being blanked.
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = ' ';
  }
  return trim(out);
}

Settings parse_settings(std::string_view text, const std::string& door_dir) {
  // A keyword given twice keeps its last value, except Outbound, which adds a folder for each
  // line.
  Settings s;
  bool have_id = false, have_league = false, have_in = false, have_roster = false;
  int n = 0;
  for (const std::string& raw : split_lines(text)) {
    // Blank and comment lines are counted too, so the number in an error matches the line in the
    // file.
    ++n;
    const std::string line = content(raw);
    if (line.empty()) continue;
    auto [word, value] = split_word(line);
    const std::string key = upper(word);
    auto bad = [&](const std::string& why) {
      return LeagueError(std::string(kSettingsFile) + " line " + std::to_string(n) + ": " + why);
    };
    if (key == "BOARD") {
      const auto id = board_id(value);
      if (!id) throw bad("a board ID is 1-12 letters, digits or -");
      s.board_id = *id;
      have_id = true;
    } else if (key == "LEAGUE") {
      char* end = nullptr;
      // strtol sets errno on overflow but does not clear it, so an old error must be wiped first.
      // The test of *end refuses trailing text such as "7x", and the range is checked before the
      // value is narrowed to int.
      errno = 0;
      const long v = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0 || v < 1 || v > kMaxLeague)
        throw bad("the league is a number from 1 to 999");
      s.league = static_cast<int>(v);
      have_league = true;
    } else if (key == "INBOUND" || key == "OUTBOUND" || key == "ROSTER") {
      if (value.empty()) throw bad(word + " needs a path");
      const std::string path = from_door_dir(value, door_dir);
      if (key == "INBOUND") {
        s.inbound = path;
        have_in = true;
      } else if (key == "OUTBOUND") {
        s.outbound.push_back(path);
      } else {
        s.roster = path;
        have_roster = true;
      }
    } else if (key == "NAME") {
      const std::string name = clean_text(value);
      if (name.empty() || name.size() > kMaxLeagueName) throw bad("the league's name is 1 to 30 characters");
      s.name = name;
    } else if (key == "COORDINATOR") {
      // Decoded into a local first, so the coordinator is set only from a complete key.
      std::array<unsigned char, 32> k{};
      if (!from_hex(value, k)) throw bad("the coordinator's key is 64 hex digits");
      s.coordinator = k;
    } else if (key == "HUB") {
      const std::string v = upper(value);
      if (v != "YES" && v != "NO") throw bad("Hub is yes or no");
      s.hub = v == "YES";
    } else {
      throw bad("unknown setting \"" + word + "\"");
    }
  }
  // These can be judged only once the whole text is read, so their messages carry no line number.
  if (!have_id) throw LeagueError(std::string(kSettingsFile) + ": no Board ID line");
  if (!have_league) throw LeagueError(std::string(kSettingsFile) + ": no League line");
  if (!have_in) throw LeagueError(std::string(kSettingsFile) + ": no Inbound line");
  if (s.outbound.empty()) throw LeagueError(std::string(kSettingsFile) + ": no Outbound line");
  if (!have_roster) throw LeagueError(std::string(kSettingsFile) + ": no Roster line");
  return s;
}

Roster parse_roster(std::string_view text) {
  Roster r;
  int n = 0;
  for (const std::string& raw : split_lines(text)) {
    ++n;
    const std::string line = content(raw);
    if (line.empty()) continue;
    auto bad = [&](const std::string& why) {
      return LeagueError("roster line " + std::to_string(n) + ": " + why);
    };
    auto [id_text, rest] = split_word(line);
    // The second split leaves the board's name whole, blanks included: "ALPHA", the key, then "The
    // Alpha Board".
    auto [hex, name] = split_word(rest);
    const auto id = board_id(id_text);
    if (!id) throw bad("a board ID is 1-12 letters, digits or -");
    RosterEntry e;
    if (!from_hex(hex, e.key)) throw bad("the key is 64 hex digits");
    // A long name is cut to 40 bytes rather than refused, and a missing one is replaced by the ID.
    e.name = clean_text(name).substr(0, kMaxBoardName);
    if (e.name.empty()) e.name = *id;
    // IDs are compared after upper-casing, so "alpha" and "ALPHA" clash. The test is needed
    // because emplace would silently keep the first entry.
    if (r.count(*id)) throw bad("board " + *id + " is listed twice");
    for (const auto& [other, o] : r)
      if (o.key == e.key) throw bad("board " + *id + " has the key of board " + other);
    r.emplace(*id, e);
  }
  return r;
}

std::string league_title(const Settings& s, bool capital) {
  if (!s.name.empty()) return s.name;
  return std::string(capital ? "League " : "league ") + std::to_string(s.league);
}

bool league_on() { return file_exists(kSettingsFile); }

Settings load_settings() {
  // Passing the full current folder makes relative paths absolute, so a later change of folder
  // does not move them.
  return parse_settings(read_text(kSettingsFile, "the settings file"), current_dir());
}

Roster load_roster(const Settings& s) {
  // Tested before reading, so that a board still waiting for its roster gets that message and not
  // a read error.
  if (!file_exists(s.roster)) throw LeagueError(kNoRoster);
  return parse_roster(read_text(s.roster, "the roster"));
}

// Only a missing file gives an empty roster; one that is there but bad still raises LeagueError.
Roster roster_if_any(const Settings& s) { return file_exists(s.roster) ? load_roster(s) : Roster{}; }

}  // namespace rb::league
