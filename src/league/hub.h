#pragma once
// What a hub does with the packets it takes: it passes each one on,
// unchanged and still signed by the board that made it, into every Outbound
// folder. A copy is whole and on disk before the table says the packet was
// taken, and the packet leaves Inbound only after that table is on disk.
#include <string>
#include <string_view>

#include "league/settings.h"

namespace rb::league {

// A folder of the league's (Outbound's .partial, Inbound's bad), made
// if it is not there yet; a LeagueError says why it cannot be.
void make_dir(const std::string& path);

// What the table keeps of a packet made or taken, so a re-send is known.
std::string packet_digest(std::string_view bytes);

// Writes a file into every Outbound folder: whole under Outbound/.partial/,
// then renamed in, so a mailer that polls meanwhile sends the finished file
// or nothing.
void send_out(const Settings& st, const std::string& name, const std::string& bytes);
// Syncs every Outbound folder, once for all the files sent out: call it
// before the table (or roster file) says they were sent or passed on, so a
// crash of the machine cannot keep the table and lose a copy.
void sync_outbound(const Settings& st);

// On a hub, a packet it takes (a board's, or the coordinator's roster) goes
// on, unchanged, into every Outbound folder; call it before the table or
// roster file says the packet was taken. Elsewhere nothing.
void pass_on(const Settings& st, const std::string& name, const std::string& bytes);

}  // namespace rb::league
