/*
 * Lays out a month's league standings twice: as a screen page for a caller, and as bulletin text
 * with or without colour codes. Both forms take their rows from roster_rows, the previous month's
 * winner from last_champion and their widths from columns_for, so they agree on which boards count
 * and how long names are fitted. The table and the roster come in as arguments and are read, not
 * changed. Only the last step touches the disk, building the ANSI and the plain text in turn.
 */
#include "league/page.h"

#include <algorithm>

#include "door/calendar.h"
#include "door/input.h"
#include "door/numbers.h"
#include "door/output.h"
#include "league/names.h"
#include "platform/files.h"
#include "records/bulletin_colours.h"
#include "records/standings_text.h"

namespace rb::league {

namespace {

using namespace bulletin;

const char* kChampionTitle = "Last Months League Champion ";
// "Last Months League Champion " + "is " + " of " + " with ".
constexpr int kChampionBase = 28 + 3 + 4 + 6;

std::string board_name(const Roster& r, const std::string& id) {
  const auto it = r.find(id);
  return it == r.end() ? id : it->second.name;
}

// The defaults are what the champion line shows when the previous month has no rows. An empty
// board makes both printers leave out " of ".
struct Champion {
  std::string name = "No Champ";
  std::string board;
  int64_t score = 0;
};

Champion last_champion(const Table& t, const Roster& r, const std::string& month) {
  Champion c;
  const std::vector<LeagueRow> prev = roster_rows(t, r, previous_month(month));
  if (!prev.empty()) {
    c.name = trim(prev[0].player.name);
    c.board = board_name(r, prev[0].board);
    c.score = prev[0].player.score;
  }
  // The line keeps to one screen row: a long board name gives way first,
  // then the player's name.
  const size_t score = add_commas(c.score).size();
  // Everything but the board's name. A 20-character name with the score 1,234,567 makes 41 + 20 +
  // 9 = 70, leaving the board 9 characters. The sizes are unsigned, so the test for 79 must come
  // before the subtraction.
  const size_t used = kChampionBase + c.name.size() + score;
  c.board = used >= 79 ? std::string() : c.board.substr(0, 79 - used);
  // Tested after the board is cut, since " of " goes with it. A 30-character name and a
  // 19-character score use 90, so the board is dropped; bare is 37 + 19 = 56 and the name is cut
  // to 23.
  const size_t bare = kChampionBase - 4 + score;  // without " of "
  if (c.board.empty() && bare + c.name.size() > 79) c.name = c.name.substr(0, 79 - bare);
  return c;
}

int champion_start(const Champion& c) {
  return champion_column(c.name.size() + c.board.size(), add_commas(c.score).size(), kChampionBase);
}

// The widths of the player and board columns for these rows: 20 and 30,
// 70 characters like the board's own rows, unless a name needs more. A name
// stands whole with a blank after it; the board's name gives way, the row
// keeping to 79 columns.
struct Columns {
  size_t name = 20;
  size_t board = 30;
};

Columns columns_for(const std::vector<LeagueRow>& rows, size_t shown) {
  Columns c;
  // Measures just the rows that will be printed, so a long name further down does not widen the
  // column.
  for (size_t i = 0; i < std::min(rows.size(), shown); ++i) c.name = std::max(c.name, rows[i].player.name.size() + 1);
  // 6 is the rank's width, 14 the score's. A 30-character name takes 31 and leaves the board 28: 6
  // + 31 + 28 + 14 = 79. The unsigned sum counts on names within kMaxPlayerName.
  c.board = std::min<size_t>(30, 79 - 6 - 14 - c.name);
  return c;
}

// Rank, player, board, score, as the bulletin file holds it.
std::string row_text(size_t rank, const LeagueRow& row, const Roster& r, const Columns& w, bool ansi) {
  // Colour codes are added between the padded pieces, not inside them, so they do not count
  // towards the column widths.
  std::string out;
  auto colour = [&](const std::string& c) {
    if (ansi) out += c;
  };
  colour(kWhite);
  out += rank_label(static_cast<int16_t>(rank), 0, 2);
  colour(kYellow);
  out += pad_right(upper(for_raw_screen(row.player.name)), w.name);
  colour(kLightCyan);
  out += pad_right(for_raw_screen(board_name(r, row.board)), w.board);
  colour(kWhite);
  out += pad_left(add_commas(row.player.score), 14);
  return out;
}

}  // namespace

std::string month_title(const std::string& month) {
  // Checked first because std::stoi throws on text that is not a number; a bad month is shown as
  // it stands.
  if (!valid_month(month)) return month;
  return month_name(static_cast<int16_t>(std::stoi(month.substr(5, 2)))) + " " + month.substr(0, 4);
}

std::vector<LeagueRow> roster_rows(const Table& t, const Roster& r, const std::string& month) {
  std::vector<LeagueRow> rows = league_rows(t, month);
  // The remaining rows keep their order, so ranks taken from the position close up over a
  // struck-off board.
  std::erase_if(rows, [&](const LeagueRow& row) { return !r.count(row.board); });
  return rows;
}

void show_league_page(Session& s, const Table& t, const Roster& r, const std::string& league, const std::string& month) {
  s.d.out_text.clear();
  door_print(s, 1, 1, 16, 0, 0);
  const std::string title = league + " standings for " + month_title(month);
  print_at(s, 1, 1, 14, 5, "  RATTLE-BONES ");
  // The name box is 15 characters wide, so 65 more fill the 80-column row.
  print_here(s, 15, -1, pad_right("\xfa  " + title, 65));
  door_print_here(s, -1, 0);

  const Champion c = last_champion(t, r, month);
  print_at(s, 2, static_cast<int16_t>(std::max(champion_start(c), 1)), 14, -1, kChampionTitle);
  print_here(s, 12, -1, "is ");
  print_here(s, 11, -1, c.name);
  if (!c.board.empty()) {
    print_here(s, 12, -1, " of ");
    print_here(s, 11, -1, c.board);
  }
  print_here(s, 12, -1, " with ");
  print_here(s, 11, -1, add_commas(c.score));

  const std::vector<LeagueRow> rows = roster_rows(t, r, month);
  if (rows.empty()) print_at(s, 4, 8, 15, -1, "No standings have come in from the league yet.");
  const Columns w = columns_for(rows, kPageRows);
  for (size_t i = 0; i < std::min(rows.size(), kPageRows); ++i) {
    const LeagueRow& row = rows[i];
    // Ranks 1 to 20 land on screen rows 3 to 22, which keeps row 23 free for the key prompt.
    print_at(s, static_cast<int16_t>(3 + i), 2, 15, -1, rank_label(static_cast<int16_t>(i + 1), 0, 2));
    print_here(s, 14, -1, pad_right(row.player.name, w.name));
    print_here(s, 11, -1, pad_right(board_name(r, row.board), w.board));
    print_here(s, 15, -1, pad_left(add_commas(row.player.score), 14));
  }

  print_at(s, 23, 25, 12, -1, "* ");
  print_here(s, 15, -1, "Press ");
  print_here(s, 14, -1, "Any Key ");
  print_here(s, 15, -1, "to continue");
  print_here(s, 12, -1, " *");
  door_get_key(s, 1);
  // 29 blanks cover exactly the prompt's five pieces: 2 + 6 + 8 + 11 + 2.
  print_at(s, 23, 25, -1, -1, std::string(29, ' '));
}

std::string league_bulletin_text(const Table& t, const Roster& r, const std::string& league, const std::string& month, bool ansi) {
  auto colour = [&](const std::string& code) { return ansi ? code : std::string(); };
  std::string out;
  auto line = [&](const std::string& l) { out += l + kCrLf; };
  line(ansi ? kEsc + "[2J" : std::string("\x0c"));
  line(colour(kYellow) + std::string(23, ' ') + "* " + colour(kWhite) + "Rattle-Bones League Score Card" +
       colour(kYellow) + " *");
  line(colour(kMagenta) + std::string(79, '\xdf'));

  const Champion c = last_champion(t, r, month);
  // Here the champion's column serves as a count of leading blanks. It is held at 0 or above
  // because a negative number turned into size_t would ask for a huge string.
  std::string champ(static_cast<size_t>(std::max(champion_start(c), 0)), ' ');
  champ += colour(kYellow) + kChampionTitle + colour(kLightRed) + "is " + colour(kLightCyan) + upper(for_raw_screen(c.name));
  if (!c.board.empty()) champ += colour(kLightRed) + " of " + colour(kLightCyan) + for_raw_screen(c.board);
  champ += colour(kLightRed) + " with " + colour(kLightCyan) + add_commas(c.score);
  line(champ);
  line(colour(kMagenta) + std::string(5, ' ') + std::string(70, '\xc4'));

  const std::string title = for_raw_screen(league) + " Standings for " + month_title(month);
  // Centres the title in 79 columns: 36 characters get (79 - 36) / 2 = 21 blanks. The sum is done
  // in int so that a longer title gives a negative number, raised to 0.
  line(std::string(static_cast<size_t>(std::max<int>(0, (79 - static_cast<int>(title.size())) / 2)), ' ') +
       colour(kWhite) + title);
  line(colour(kMagenta) + std::string(79, '\xcd'));
  const std::vector<LeagueRow> rows = roster_rows(t, r, month);
  const Columns w = columns_for(rows, kBulletinRows);
  // These widths must match those in row_text, or the headings drift off their columns.
  line(colour(kWhite) + pad_right(" Rank", 6) + pad_right("Player", w.name) + pad_right("Board", w.board) +
       pad_left("Score", 14));
  line(colour(kMagenta) + std::string(79, '\xcd'));
  for (size_t i = 0; i < std::min(rows.size(), kBulletinRows); ++i) line(row_text(i + 1, rows[i], r, w, ansi));
  line(colour(kMagenta) + std::string(79, '\xdf'));
  if (ansi) line(kEsc + "[0m");
  return out;
}

std::string league_bulletin_folder(const std::string& plain_bulletin) {
  const size_t sep = plain_bulletin.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : plain_bulletin.substr(0, sep + 1);
}

void write_league_bulletins(Session& s, const Table& t, const Roster& r, const std::string& league, const std::string& month) {
  const std::string& plain = s.cfg.ascii_bulletin;
  // Without this test an empty setting would give an empty folder, and the bulletins would land in
  // the current one.
  if (plain.empty()) return;
  const std::string dir = league_bulletin_folder(plain);
  write_file_atomic(dir + kLeagueBulletinAnsi, league_bulletin_text(t, r, league, month, true));
  write_file_atomic(dir + kLeagueBulletinPlain, league_bulletin_text(t, r, league, month, false));
}

}  // namespace rb::league
