#pragma once
// The game's process-wide state on top of the door's Session: the table, the
// player's record buffer, the champions and the session values the table
// steps share. One Game lives for the whole session.
#include <array>
#include <cstdint>
#include <string>

#include "door/session.h"
#include "records/records.h"
#include "records/table_hold.h"

namespace rb {

struct GameTable {
  int32_t money = 0;
  int32_t day_score = 0;
  int32_t day_losses = 0;
  int32_t loans_total = 0;
  std::array<int16_t, 26> stakes{};  // indexed by bet spot 1..25
  int32_t stake_total = 0;
  int16_t bets_valid = -1;
  int16_t cursor_row = 3, cursor_col = 10, cursor_spot = 1;
  std::array<int16_t, 3> dice{1, 1, 1};
  int16_t dice_total = 0;
  int16_t triplet = 0;
  int16_t new_player = 0;
  int16_t redraw_board = 0;
  int16_t hand_countdown = 0;
  int16_t today = 0;
  int16_t day_played = 0;
  int32_t hand_wins = 0;
  int32_t hand_losses = 0;
};

// The table cycle is a loop over these steps; each step returns the next one,
// so a long session never grows the stack.
enum class Step { StartTable, ShowBoard, CommandLoop, EndOfHandsMenu, StartExtraDay };

struct Game {
  explicit Game(Session& session) : s(session) {}
  Session& s;
  GameTable t;
  PlayerRecord player;
  ChampionRecord champs;
  // The date the session's month began on (its champion file's last
  // rollover): the month the player's record belongs to.
  std::string month_began;
  // The date the session plays on when this node's clock is behind a month
  // another node has already opened (mm-dd-yyyy); empty otherwise, and the
  // clock's date is the session's.
  std::string folder_date;
  std::string date() const { return folder_date.empty() ? s.clock.date_text() : folder_date; }

  RecordNumber player_recno = 0;
  int16_t hands_left_today = 0;
  int16_t missed_days = 0;
  int16_t ahead_days = 0;
  int16_t extra_days_started = 0;
  int16_t extra_day_mode = 0;
  int16_t play_ahead_saved = 31;
  TableHold table_hold;  // this caller's seat, kept until the process ends
};

}  // namespace rb
