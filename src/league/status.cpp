/*
 * Builds the sysop's text report on the league's boards and works out which board a refused file
 * came from. The report joins the roster with the table's last-packet and refusal records by board
 * ID: first the boards on the roster, then refusals filed under other IDs. Dates are turned into
 * day counts so that silence can be measured by subtraction.
 */
#include "league/status.h"

#include <chrono>
#include <cstdlib>

#include "door/calendar.h"
#include "door/numbers.h"
#include "league/exchange.h"
#include "league/names.h"
#include "league/packet.h"
#include "league/settings.h"
#include "league/table.h"

namespace rb::league {

namespace {

int64_t day_number(int y, int m, int d) {
  using namespace std::chrono;
  // Counts days from 1970-01-01, so month and year ends need no special care: 2027-01-02 less
  // 2026-12-24 is 9.
  return sys_days(year(y) / month(static_cast<unsigned>(m)) / day(static_cast<unsigned>(d))).time_since_epoch().count();
}

// The day of a "yyyy-mm-dd ..." time.
int64_t day_of(const std::string& when) {
  // Reads fixed positions, and substr throws when the text is too short, so last_packet checks for
  // 10 characters first.
  return day_number(std::atoi(when.substr(0, 4).c_str()), std::atoi(when.substr(5, 2).c_str()),
                    std::atoi(when.substr(8, 2).c_str()));
}

std::string last_packet(const Seen& v, int64_t today) {
  std::string line = v.month + "  sequence " + std::to_string(v.sequence) + "  " + v.when + "  " +
                     std::to_string(v.players) + (v.players == 1 ? " player" : " players");
  if (v.when.size() >= 10) {
    const int64_t days = today - day_of(v.when);
    // Seven days of silence pass unmarked; the mark starts at eight.
    if (days > kSilentDays) line += "  silent for " + std::to_string(days) + " days";
  }
  return line;
}

// The second line of a board that had packets refused: this month's count
// (none when the last was in an earlier month) and the last one.
std::string refused_line(const Refusals& r, const std::string& this_month) {
  // The count belongs to the month stored with it, so an older one shows as 0 while its last time
  // and reason still appear.
  const int64_t n = r.month == this_month ? r.count : 0;
  return std::string(13, ' ') + "refused " + std::to_string(n) + (n == 1 ? " packet" : " packets") +
         " this month; the last at " + r.when + ": " + r.why + "\n";
}

}  // namespace

std::string refused_board(const std::string& file, std::string_view bytes) {
  // The contents are tried before the file name, which can be changed without touching the packet.
  if (const ParseResult p = parse_packet(bytes); p.ok) return p.ok->packet.board;
  // The last "-" is the one to split at, since an ID may hold some itself:
  // "MY-BOARD-2026122443200.rbl" gives "MY-BOARD".
  const size_t dash = file.rfind('-');
  if (dash != std::string::npos && dash > 0) {
    const std::string id = file.substr(0, dash);
    // Comparing with the cleaned ID accepts only names already in upper case.
    if (board_id(id) == id) return id;
  }
  return kNoBoard;
}

std::string league_status(Session& s) {
  const Settings st = load_settings();
  const Roster roster = roster_if_any(st);
  const Table t = read_table_quietly();
  const std::string today = s.clock.date_text();  // mm-dd-yyyy
  const int64_t now = day_number(date_year(today), date_month(today), date_day(today));
  const std::string this_month = month_of_date(today);
  std::string out = league_title(st, true) + ", month " + board_month(s) + "\n";
  if (roster.empty()) out += std::string(kNoRoster) + "\n";
  for (const auto& [id, entry] : roster) {
    // A board with refusals but no accepted packet gets "no packet yet" and its refused line
    // below.
    const auto n = t.seen.find(id);
    out += pad_right(id, 13) + pad_right(entry.name, 31) +
           (n == t.seen.end() ? std::string("no packet yet") : last_packet(n->second, now)) + "\n";
    if (const auto r = t.refusals.find(id); r != t.refusals.end()) out += refused_line(r->second, this_month);
  }
  // Refused packets that named a board not on the roster, or none.
  for (const auto& [id, r] : t.refusals) {
    // Boards on the roster had their refusals printed in the loop above.
    if (roster.count(id)) continue;
    out += id == kNoBoard ? pad_right("(unknown)", 13) + "packets that name no board\n"
                          : pad_right(id, 13) + "not on the roster\n";
    out += refused_line(r, this_month);
  }
  // For the sysop's terminal, whatever it is.
  return for_raw_screen(out);
}

}  // namespace rb::league
