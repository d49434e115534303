#pragma once
// `ratlbone LEAGUE STATUS`: what the sysop wants to know of each board of
// the league at a glance.
#include <string>
#include <string_view>

#include "door/session.h"

namespace rb::league {

// Days after which a board not heard from is marked silent.
constexpr int64_t kSilentDays = 7;

// A line for each board of the roster: its last packet (month, sequence,
// when it came, how many players), a mark when it is silent for more than
// seven days, and the packets refused from it this month with the last
// one's time and reason; then the refused packets that named no board of
// the roster.
std::string league_status(Session& s);

// The board a refused file is from, for the sysop: the Board line of a
// packet that reads as one (signed or not), else the board its file name
// starts with (BOARD-SEQUENCE.rbl), else kNoBoard.
std::string refused_board(const std::string& file, std::string_view bytes);

}  // namespace rb::league
