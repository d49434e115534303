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

// The month the board's player file belongs to, as the maintenance decides
// it: the month of the last rollover in RATLBONE.CHP (the clock's month when
// there is no champion file yet); "yyyy-mm".
std::string board_month(Session& s);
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
// Takes every .rbl of Inbound: good ones into the table and deleted, bad
// ones moved to Inbound/bad/ (with a line in bad/REFUSED.LOG).
std::vector<Refusal> import_inbound(Session& s, const Settings& st, const Roster& roster, Table& t);

struct Exchange {
  Settings settings;
  Roster roster;
  Table table;
  std::vector<Refusal> refusals;
  bool news() const;
};
// Export then import, under the table lock; the league bulletins are
// written again. `import` off only sends (the closing month's final packet).
Exchange run_exchange(Session& s, bool import = true);

// `ratlbone LEAGUE` and `ratlbone LEAGUE KEY`: 0, or 1 when a packet was
// refused that had not been refused before, or 2 when the league's files
// are not usable (the reason on standard error).
int league_command(Session& s);

}  // namespace rb::league
