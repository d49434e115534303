#pragma once
// The exchange: this board's standings out as a signed packet, the other
// boards' packets in, into the league table.
#include <string>
#include <vector>

#include "door/session.h"
#include "league/keys.h"
#include "league/packet.h"
#include "league/settings.h"
#include "league/table.h"

namespace rb::league {

// What the exchange did that the sysop may want to read later: rosters taken.
inline constexpr const char* kLogFile = "RATLBONE.LGL";

// The month the board's player file belongs to, as the maintenance decides
// it: the month of the last rollover in RATLBONE.CHP (the clock's month when
// there is no champion file yet); "yyyy-mm".
std::string board_month(Session& s);
// "yyyy-mm" of a clock's "mm-dd-yyyy" date.
std::string month_of_date(const std::string& mmddyyyy);
// Every player of the player file with a score above 0, in standings order
// (the closing month's set-aside file while a rollover is under way).
std::vector<Standing> board_standings(Session& s);

// A sequence number from the clock (yyyymmdd and the second of the day),
// so it keeps growing even when the table is lost; never below last + 1.
int64_t next_sequence(Clock& clock, int64_t last);

// Writes the packet into every Outbound folder (whole under a temporary
// name, then renamed) and keeps this board's standings in the table.
// Returns the packet's file name.
std::string export_packet(Session& s, const Settings& st, const KeyPair& key, Table& t,
                          const std::string& month, const std::vector<Standing>& players);

struct Refusal {
  std::string file;  // name in Inbound
  std::string why;
  bool news = false;  // not refused before
};

// What an intake did: what it refused, and the files of Inbound it took (or
// found already taken), which go only once the table holding them is on
// disk, so a kill at any moment leaves each packet in Inbound or in the table.
struct Intake {
  std::vector<Refusal> refusals;
  std::vector<std::string> done;
  std::vector<std::string> log;  // lines for RATLBONE.LGL
};

// Takes every roster packet of Inbound: the newest one signed by the
// league's coordinator replaces the roster file whole (and `roster`).
void take_rosters(Session& s, const Settings& st, Roster& roster, Table& t, Intake& in);
// Takes every board packet of Inbound: good ones into the table, bad ones
// moved to Inbound/bad/ (with a line in bad/REFUSED.LOG). A packet for a month
// past the one after `month` (this board's own) is refused.
void import_inbound(Session& s, const Settings& st, const Roster& roster, Table& t, const std::string& month,
                    const KeyPair& key, Intake& in);
// Deletes what the intake took, once the table is on disk.
void finish_intake(const Settings& st, const Intake& in);

// The table as callers see it: this board's own rows for the month are its
// current standings, not those of its last exchange.
Table as_shown(Session& s, const Settings& st, Table t, const std::string& month);

struct Exchange {
  Settings settings;
  Roster roster;
  Table table;
  std::vector<Refusal> refusals;
  std::string table_note;  // the damaged table set aside, if it was
  bool news() const;
};
// Export then import, under the table lock; the league bulletins are
// written again. `import` off only sends (the closing month's final packet).
Exchange run_exchange(Session& s, bool import = true);

// `ratlbone LEAGUE ROSTER FILE` on the coordinator's board: signs the roster
// file into a roster packet in every Outbound and takes it here too.
void send_roster(Session& s, const std::string& file);

// `ratlbone LEAGUE`, `LEAGUE KEY`, `LEAGUE STATUS` and `LEAGUE ROSTER FILE`:
// 0, or 1 when a packet was refused that had not been refused before (or a
// damaged table was set aside), or 2 when the league's files are not usable
// (the reason on standard error).
int league_command(Session& s);

}  // namespace rb::league
