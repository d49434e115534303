#include "records/standings.h"

#include <algorithm>
#include <vector>

#include "door/errors.h"
#include "door/input.h"
#include "door/numbers.h"
#include "door/output.h"
#include "door/screen_library.h"
#include "records/bulletin_colours.h"
#include "records/record_files.h"
#include "records/standings_text.h"

namespace rb {

namespace {

using namespace bulletin;

std::string player_image(Session& s) {
  return with_retry(s, [&] {
    File f = File::open(s.file_name(".DAT"), Access::ReadWrite, node_share(s, Share::Shared));
    return f.read_all();
  });
}

std::string_view record_at(std::string_view image, size_t index) {
  return image.substr(index * kPlayerRecordSize, kPlayerRecordSize);
}

// One champion line of a bulletin: the blanks come before the first colour.
std::string champion_line(std::string_view title, std::string_view stored_name, int64_t score,
                          int base, bool ansi) {
  const std::string name = trim(stored_name);
  const std::string amount = add_commas(fixed_to_dollars(score));
  const int p = champion_column(name.size(), amount.size(), base);
  std::string line(static_cast<size_t>(std::max(p, 0)), ' ');
  auto colour = [&](const std::string& c) {
    if (ansi) line += c;
  };
  colour(kYellow);
  line += title;
  colour(kLightRed);
  line += "is ";
  colour(kLightCyan);
  line += name;
  colour(kLightRed);
  line += " with ";
  colour(kLightCyan);
  line += amount;
  return line;
}

void show_champion_line(Session& s, int16_t row, std::string_view title, std::string_view stored_name,
                        int64_t score, int base) {
  const std::string name = trim(stored_name);
  const std::string amount = add_commas(fixed_to_dollars(score));
  // A name and score too long for the centring start at the first column.
  const int col = std::max(champion_column(name.size(), amount.size(), base), 1);
  s.d.out_text = std::string(title);
  door_print(s, row, static_cast<int16_t>(col), 14, -1, -1);
  print_here(s, 12, -1, "is ");
  print_here(s, 11, -1, name);
  print_here(s, 12, -1, " with ");
  print_here(s, 11, -1, amount);
}

// A standings row after its rank: the name's cell, then each number right-
// aligned in a cell of its own. A number too wide for its cell keeps every
// digit and takes room from the cells to its left, so that one blank always
// stands between it and what comes before; what must give way at the end is
// the name. Cells whose numbers fit keep their columns.
std::vector<std::string> row_cells(std::string_view name, const std::vector<std::string>& numbers,
                                   const std::vector<size_t>& widths) {
  // Right edges, counted in characters from the start of the name's cell.
  const size_t n = numbers.size();
  std::vector<long> nominal(n + 1), end(n + 1);
  long edge = 0;
  for (size_t k = 0; k <= n; ++k) nominal[k] = edge += static_cast<long>(widths[k]);
  end[n] = nominal[n];
  for (size_t k = n; k >= 1; --k) {
    // The cell before ends early enough to leave this number a blank.
    const long room = end[k] - static_cast<long>(numbers[k - 1].size()) - 1;
    end[k - 1] = std::min(nominal[k - 1], room);
  }
  // Numbers wider than the whole row: the row grows instead.
  if (end[0] < 0) {
    const long shift = -end[0];
    for (long& e : end) e += shift;
  }
  std::vector<std::string> cells;
  cells.push_back(pad_right(name, static_cast<size_t>(end[0])));
  for (size_t k = 1; k <= n; ++k)
    cells.push_back(pad_left(numbers[k - 1], static_cast<size_t>(end[k] - end[k - 1])));
  return cells;
}

}  // namespace

int champion_column(size_t name_length, size_t score_length, int base) {
  // 40 - (length / 2), rounded to the nearest whole number, halves to even.
  const int m = static_cast<int>(name_length + score_length) + base;
  if (m % 2 == 0) return 40 - m / 2;
  const int hi = 40 - (m - 1) / 2;  // the two neighbours are hi - 1 and hi
  return hi % 2 == 0 ? hi : hi - 1;
}

std::string standings_row(int rank, const PlayerRecord& p, bool ansi) {
  const int64_t score = fixed_to_dollars(p.month_score);
  const std::vector<std::string> cells =
      row_cells(std::string_view(p.player_name).substr(0, 20),
                {add_commas(score), std::to_string(p.loans), add_commas(score - p.loans),
                 std::to_string(p.days_played)},
                {20, 11, 9, 12, 12});
  const char* const colours[] = {kYellow.c_str(), kWhite.c_str(), kYellow.c_str(), kWhite.c_str(),
                                 kYellow.c_str()};
  std::string row = ansi ? kWhite : std::string();
  row += rank_label(rank, 0, 2);
  for (size_t k = 0; k < cells.size(); ++k) {
    if (ansi) row += colours[k];
    row += cells[k];
  }
  return row;
}

std::string bulletin_text(const ChampionRecord& c, std::string_view image, bool ansi) {
  auto colour = [&](const std::string& code) { return ansi ? code : std::string(); };
  std::string out;
  auto line = [&](const std::string& l) { out += l + kCrLf; };
  line(ansi ? kEsc + "[2J" : std::string("\x0c"));
  line(colour(kYellow) + std::string(28, ' ') + "* " + colour(kWhite) + "Rattle-Bones Score Card" +
       colour(kYellow) + " *");
  line(colour(kMagenta) + std::string(79, '\xdf'));
  line(champion_line("All Time Champion ", c.best_champ_name, c.best_champ_score, 27, ansi));
  line(colour(kMagenta) + std::string(5, ' ') + std::string(70, '\xc4'));
  line(champion_line("Last Months Champion ", c.last_champ_name, c.last_champ_score, 30, ansi));
  line(colour(kMagenta) + std::string(79, '\xcd'));
  line(colour(kWhite) + " Rank       Players                                  Total        Day's ");
  line(colour(kWhite) + "  ##         Name               Score  -  Loans  =   Score        Played");
  line(colour(kMagenta) + std::string(79, '\xcd'));
  const std::vector<uint32_t> order = standings_order(image);
  for (size_t i = 0; i < std::min<size_t>(order.size(), 10); ++i)
    line(standings_row(static_cast<int>(i + 1), PlayerRecord::decode(record_at(image, order[i])), ansi));
  line(colour(kMagenta) + std::string(79, '\xdf'));
  if (ansi) line(kEsc + "[0m");
  return out;
}

void show_standings(Session& s, const ChampionRecord& champs) {
  show_screen(s, 26, -1);
  show_champion_line(s, 3, "All Time Champion ", champs.best_champ_name, champs.best_champ_score, 27);
  show_champion_line(s, 5, "Last Months Champion ", champs.last_champ_name, champs.last_champ_score, 30);

  const std::string image = player_image(s);
  const std::vector<uint32_t> order = standings_order(image);
  const size_t n = order.size();
  int k = 0;
  for (size_t i = 1; i <= n; ++i) {
    ++k;
    const PlayerRecord p = PlayerRecord::decode(record_at(image, order[i - 1]));
    const int64_t score = fixed_to_dollars(p.month_score);
    s.d.out_text = rank_label(static_cast<int32_t>(std::min<size_t>(i, INT32_MAX)), 0, 2);
    door_print(s, static_cast<int16_t>(k + 9), 2, 15, -1, 0);
    const std::vector<std::string> cells =
        row_cells(std::string_view(p.player_name).substr(0, 20),
                  {add_commas(score), add_commas(p.loans), add_commas(score - p.loans),
                   std::to_string(p.days_played)},
                  {20, 10, 10, 13, 12});
    print_here(s, 14, -1, cells[0]);
    print_here(s, 15, -1, cells[1]);
    print_here(s, 15, -1, cells[2]);
    print_here(s, 15, -1, cells[3]);
    print_here(s, -1, -1, cells[4]);
    if (i % 12 == 0 && i != n) {
      show_screen(s, 19, 0);
      door_get_key(s, 1);
      if (upper(s.d.in_key) == "A") return;
      s.d.out_text = std::string(28, ' ');
      door_print(s, 23, 26, -1, -1, 0);
      door_print_here(s, -1, 0);
      clear_lines(s, 10, 1, 21);
      k = 0;
    }
  }

  s.d.out_text = "* ";
  door_print(s, 23, 25, 12, -1, 0);
  print_here(s, 15, -1, "Press ");
  print_here(s, 14, -1, "Any Key ");
  print_here(s, 15, -1, "to continue");
  print_here(s, 12, -1, " *");
  door_get_key(s, 1);
  s.d.out_text = std::string(29, ' ');
  door_print(s, 23, 25, -1, -1, 0);
  if (s.league_page) s.league_page(s);
}

void write_bulletins(Session& s) {
  if (s.cfg.ascii_bulletin.empty() || s.cfg.ansi_bulletin.empty()) return;
  // Before the first maintenance there is no champion file; the bulletins
  // wait for it rather than creating an empty one.
  const std::string chp = s.file_name(".CHP");
  if (!file_exists(chp)) return;
  const ChampionRecord c = with_retry(s, [&] {
    File f = File::open(chp, Access::Read, node_share(s, Share::Shared));
    return ChampionRecord::decode(f.read_at(0, kChampionRecordSize));
  });
  const std::string image = player_image(s);
  // Each bulletin is replaced whole: a BBS reading it meanwhile sees the old
  // one or the new one, never a half-written file.
  const std::string ansi = bulletin_text(c, image, true);
  const std::string plain = bulletin_text(c, image, false);
  with_retry(s, [&] { write_file_atomic(s.cfg.ansi_bulletin, ansi); });
  with_retry(s, [&] { write_file_atomic(s.cfg.ascii_bulletin, plain); });
  if (s.league_bulletins) s.league_bulletins(s);
}

}  // namespace rb
