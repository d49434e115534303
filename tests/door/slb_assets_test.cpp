// The shipped screen library: every screen the door and the game ask for is
// there, drawn through the door's own show_screen, leaving free the places
// the game prints into and naming the keys its prompts take.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/slb_source.h"
#include "door/drop_files.h"
#include "door/screen_library.h"
#include "support/test_session.h"

namespace rb {
namespace {

using test::TestSession;

constexpr uint8_t kSentinel = 0x01;
constexpr uint8_t kSentinelAttr = 0x5A;

std::string library_image() {
  std::ifstream in(std::string(RB_ASSET_DIR) + "/RATLBONE.SLB", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Screen `number` drawn without clearing over a screen of sentinel cells, so
// that every cell the text leaves alone still holds the sentinel.
Screen render(int number) {
  TestSession ts;
  ts.install_screen_library();
  Session& s = ts.s;
  s.d.copyright_text = "Copyright line";
  s.d.midnight_minutes = 20;
  s.cfg.bbs_name = "Sample BBS";
  s.cfg.sysop_name = "Sample Sysop";
  s.cfg.bbs_type = "Sample Type";
  s.cfg.comment = "Sample comment";
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c) s.screen.set_cell(r, c, {kSentinel, kSentinelAttr});
  show_screen(s, static_cast<int16_t>(number), 0);
  return s.screen;
}

bool untouched(const Cell& c) { return c.ch == kSentinel && c.attr == kSentinelAttr; }
bool free_cell(const Cell& c) { return untouched(c) || (c.ch == ' ' && (c.attr >> 4) == 0); }

std::string text_of(const Screen& sc) {
  std::string t;
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      const Cell cell = sc.cell(r, c);
      t += untouched(cell) ? ' ' : static_cast<char>(cell.ch);
    }
    t += '\n';
  }
  return t;
}

const std::vector<int> kUsed = {1,  3,  9,  10, 11, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 27,
                                30, 31, 32, 34, 35, 36, 39, 41, 42, 43, 44, 45, 47, 51, 53, 54, 55, 56, 57};

TEST(SlbAssets, EveryScreenTheProgramUsesIsThereAndNoOther) {
  const std::string image = library_image();
  ASSERT_FALSE(image.empty()) << "build the assets first";
  for (int n = 1; n <= 57; ++n) {
    ScreenIndexEntry e = parse_index_entry(std::string_view(image).substr((n - 1) * 28, 28));
    const bool used = std::find(kUsed.begin(), kUsed.end(), n) != kUsed.end();
    EXPECT_EQ(e.length > 0, used) << "screen " << n;
    EXPECT_TRUE(screen_text(image, n).has_value()) << "screen " << n;
  }
  // The first text begins right after the 57 entries.
  EXPECT_EQ(parse_index_entry(std::string_view(image).substr(0, 28)).start, 57 * 28 + 1);
}

TEST(SlbAssets, SourcesCompileWithoutLayoutWarnings) {
  slb::BuildResult b = slb::compile_directory(std::string(RB_SOURCE_DIR) + "/assets/screens");
  EXPECT_TRUE(b.errors.empty()) << (b.errors.empty() ? "" : b.errors[0]);
  for (const auto& w : b.warnings) ADD_FAILURE() << w;
}

// What reaches a caller is text, CR LF and the library's own codes: no other
// control byte (a DC1 or DC3 would even stop the line's flow control).
TEST(SlbAssets, CallersGetNoStrayControlBytes) {
  const std::string image = library_image();
  for (int n : kUsed) {
    if (n == 56) continue;  // the setup form is local only; its legend shows arrows
    const std::string t = screen_text(image, n).value_or("");
    for (size_t i = 0; i < t.size(); ++i) {
      const auto b = static_cast<uint8_t>(t[i]);
      if (b == 27) {
        i += t[i + 1] == 'P' ? 3 : 2;
        continue;
      }
      EXPECT_TRUE(b >= 32 || b == 13 || b == 10) << "screen " << n << " byte " << int(b) << " at " << i;
    }
  }
}

TEST(SlbAssets, NothingIsDrawnOnTheStatusLines) {
  for (int n : kUsed) {
    Screen sc = render(n);
    for (int r = 24; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) ASSERT_TRUE(untouched(sc.cell(r, c))) << "screen " << n << " row " << r;
  }
}

struct Area {
  int row, c1, c2;
};

// Places the program prints into after (or before) drawing a screen.
TEST(SlbAssets, PlacesTheGamePrintsIntoStayFree) {
  std::vector<std::pair<int, std::vector<Area>>> cases = {
      {1, {{19, 1, 79}, {20, 1, 79}, {21, 1, 79}, {22, 1, 79}, {23, 26, 54}}},
      {18, {{23, 1, 79}}},
      {21, {{1, 1, 79}, {2, 1, 79}, {3, 1, 79}, {4, 1, 79}, {5, 1, 79}}},
      {22, {{7, 18, 63}, {8, 18, 63}, {9, 18, 63}, {10, 18, 63}, {12, 18, 63}, {13, 18, 63},
            {14, 18, 63}, {15, 18, 63}}},
      {25, {{17, 25, 64}}},
      {26, {{3, 1, 79}, {5, 1, 79}, {23, 25, 53}}},
      {30, {{3, 20, 45}, {14, 18, 19}, {20, 27, 28}}},
      {39, {{13, 23, 24}}},
      {45, {}},
      {47, {{7, 49, 66}, {17, 8, 71}, {19, 8, 71}, {20, 8, 71}, {21, 8, 71}}},
      {53, {{20, 27, 28}, {15, 78, 79}}},
      {54, {{14, 69, 73}}},
      {56, {}},
      {57, {{11, 67, 79}, {12, 67, 79}, {16, 60, 62}}},
  };
  for (int r = 4; r <= 21; ++r) cases[1].second.push_back({r, 1, 79});
  for (int r = 10; r <= 21; ++r) cases[5].second.push_back({r, 2, 72});
  for (int r = 7; r <= 12; ++r) cases[6].second.push_back({r, 19, 46});
  for (int r = 8; r <= 17; ++r) cases[8].second.push_back({r, 25, 56});
  for (int r = 5; r <= 15; ++r) cases[9].second.push_back({r, 34, 45});
  cases[9].second.push_back({5, 34, 63});
  for (int r = 3; r <= 17; ++r) cases[10].second.push_back({r, 16, 49});
  for (int r = 10; r <= 16; ++r) cases[10].second.push_back({r, 60, 79});
  for (int r = 15; r <= 22; ++r) cases[12].second.push_back({r, 3, 78});
  for (auto& [n, areas] : cases) {
    Screen sc = render(n);
    for (const Area& a : areas)
      for (int c = a.c1; c <= a.c2; ++c)
        EXPECT_TRUE(free_cell(sc.cell(a.row, c))) << "screen " << n << " row " << a.row << " col " << c << " holds '"
                                                   << sc.cell(a.row, c).ch << "'";
  }
}

// Screens drawn over another stay inside their own part of the screen.
TEST(SlbAssets, OverlaysStayInTheirPlace) {
  auto panel = [](int r, int c) { return (r >= 10 && r <= 16 && c >= 60 && c <= 79) || (r == 16 && c >= 57 && c <= 78); };
  struct Case {
    int number;
    std::function<bool(int, int)> inside;
  } cases[] = {
      {3, [](int r, int c) { return r >= 19 && r <= 22 && c >= 12 && c <= 68; }},
      {9, [](int r, int c) { return r >= 19 && r <= 22 && c >= 12 && c <= 68; }},
      {19, [](int r, int c) { return r == 23 && c >= 26 && c <= 53; }},
      {20, [](int r, int c) { return r == 23 && c >= 26 && c <= 53; }},
      {22, [](int r, int c) { return r >= 6 && r <= 16 && c >= 17 && c <= 64; }},
      {35, [](int r, int c) { return r == 17 && c >= 25 && c <= 64; }},
      {51, [](int r, int c) { return r == 17 && c >= 8 && c <= 71; }},
      {31, panel}, {32, panel}, {41, panel}, {42, panel}, {43, panel}, {54, panel}, {55, panel}, {57, panel},
  };
  for (const Case& k : cases) {
    Screen sc = render(k.number);
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (!k.inside(r, c)) {
          EXPECT_TRUE(untouched(sc.cell(r, c))) << "screen " << k.number << " draws at row " << r << " col " << c;
        }
  }
}

TEST(SlbAssets, BoardLabelsSitWhereTheCursorHighlightsThem) {
  struct Label {
    int row, col;
    const char* text;
  } labels[] = {
      {3, 10, "4"},    {5, 10, "5"},    {7, 10, "6"},     {9, 10, "7"},     {11, 10, "8"},    {13, 10, "9"},
      {15, 9, "10"},   {18, 6, "ODD"},  {18, 12, "LOW"},  {3, 33, "17"},    {5, 33, "16"},    {7, 33, "15"},
      {9, 33, "14"},   {11, 33, "13"},  {13, 33, "12"},   {15, 33, "11"},   {18, 29, "HIGH"}, {18, 36, "EVEN"},
      {3, 54, "1's"},  {5, 54, "2's"},  {7, 54, "3's"},   {9, 54, "4's"},   {11, 54, "5's"},  {13, 54, "6's"},
      {3, 64, "ANY TRIPLET"},
  };
  Screen sc = render(27);
  for (const Label& l : labels) {
    for (int k = 0; l.text[k]; ++k) {
      const Cell cell = sc.cell(l.row, l.col + k);
      EXPECT_EQ(cell.ch, static_cast<uint8_t>(l.text[k])) << l.text;
      EXPECT_EQ(cell.attr, 0x0E) << l.text << ": yellow on black, as the game redraws it";
    }
    EXPECT_TRUE(free_cell(sc.cell(l.row, l.col - 1)) || l.col == 1) << l.text;
  }
  // Stakes, their erasure by a clear, the money, the message panel, the
  // dice and the new player's loan message.
  std::vector<Area> areas = {{5, 64, 73}, {20, 3, 39}, {8, 62, 79}, {16, 57, 79}, {19, 45, 57}, {20, 45, 68}};
  for (int r = 2; r <= 15; ++r) areas.push_back({r, 1, 5}), areas.push_back({r, 38, r < 15 ? 51 : 50});
  for (int r = 10; r <= 16; ++r) areas.push_back({r, 60, 79});
  for (int r = 18; r <= 20; ++r) areas.push_back({r, 57, 63}), areas.push_back({r, 65, 71}), areas.push_back({r, 73, 79});
  areas.push_back({13, 23, 24});  // the hands left, printed before the end-of-hands menu
  areas.push_back({15, 59, 59});  // a blank between the triplets' payout and the panel's prompts
  for (const Area& a : areas)
    for (int c = a.c1; c <= a.c2; ++c) {
      if (a.row == 19 && c >= 58 && c <= 68) continue;  // the "SPACE rolls" hint in the empty dice tray
      EXPECT_TRUE(free_cell(sc.cell(a.row, c))) << "row " << a.row << " col " << c;
    }
  // Each spot's payout is printed on the board.
  const std::string t = text_of(sc);
  for (const char* pays : {"50 to 1", "18 to 1", "14 to 1", "12 to 1", " 8 to 1", " 6 to 1", "150 to 1", "30 to 1",
                           "1 to 1"})
    EXPECT_NE(t.find(pays), std::string::npos) << pays;
}

TEST(SlbAssets, PromptsNameTheirKeys) {
  struct Case {
    int number;
    std::vector<std::string> words;
  } cases[] = {
      {3, {"[Y]", "[N]", "20"}},  // the minutes left come from the ADJ macro
      {9, {"[C]", "[M]", "[A]"}},
      {25, {"[1]", "[2]", "[3]", "[4]", "[A]"}},
      {35, {"[Y]", "[N]"}},
      {39, {"[P]", "[C]", "[Q]"}},
      {41, {"[Y]", "[N]"}},
      {42, {"[C]", "[Q]"}},
      {43, {"[Y]", "[N]"}},
      {31, {"[Y]", "[N]"}},
      {19, {"Space", "A"}},
      {20, {"Space"}},
      {51, {"Esc", "A "}},
      {27, {"8 2 4 6", "B", "SPACE", "C", "D", "H"}},
      {22, {"Esc"}},
      {1, {"Rattle-Bones", "Version 1.3", "Copyright line", "Sample BBS", "Sample Sysop", "Sample Type",
           "Sample comment"}},
      {10, {"SETUP", "EDIT", "LOCAL", "FOSSIL", "SPLIT", "ALIAS", "DOOR32.SYS", "UTF8", "drop-file path"}},
      {56, {"BBS name", "Sysop name", "Port", "Comment"}},
  };
  for (const Case& k : cases) {
    const std::string t = text_of(render(k.number));
    for (const std::string& w : k.words) EXPECT_NE(t.find(w), std::string::npos) << "screen " << k.number << ": " << w;
  }
}

// The usage screen's ALIAS line names every drop file the door takes an
// alias from (it once left DOOR32.SYS out), and none it does not.
TEST(SlbAssets, TheUsageScreenNamesTheDropFilesAnAliasComesFrom) {
  const std::string t = text_of(render(10));
  const size_t at = t.find("ALIAS ");
  ASSERT_NE(at, std::string::npos) << t;
  const std::string row = t.substr(at, t.find('\n', at) - at);
  const struct {
    DropFormat format;
    const char* name;
  } formats[] = {{DropFormat::DoorSys, "DOOR.SYS"},         {DropFormat::Door32, "DOOR32.SYS"},
                 {DropFormat::ChainTxt, "CHAIN.TXT"},       {DropFormat::CallInfo, "CALLINFO.BBS"},
                 {DropFormat::SfDoors, "SFDOORS.DAT"},      {DropFormat::DorInfo, "DORINFO"}};
  std::vector<std::string> lines;
  for (int n = 1; n <= 60; ++n) lines.push_back("LINE " + std::to_string(n));
  for (const auto& f : formats) {
    const bool takes_alias =
        parse_drop_file(f.format, lines, true).info.user_name != parse_drop_file(f.format, lines, false).info.user_name;
    EXPECT_EQ(row.find(f.name) != std::string::npos, takes_alias) << f.name << " in: " << row;
  }
}

// Screen 42 also meets a caller back on a used-up day who has rolled nothing
// yet, and closes an extra day: it tells of the day, not of a last hand.
TEST(SlbAssets, TheDayUsedUpScreenSpeaksOfTheDayNotOfALastHand) {
  const std::string t = text_of(render(42));
  EXPECT_EQ(t.find("last hand"), std::string::npos);
  EXPECT_NE(t.find("this day are played"), std::string::npos);
}

// The help tells the table's own rule on stakes above the bankroll: the
// next roll still goes ahead (and can cost more than the bankroll); only
// the rolls after it wait for B or C.
TEST(HelpAssets, StakesAboveTheBankrollAreTheTablesOwnRule) {
  std::ifstream in(std::string(RB_ASSET_DIR) + "/RATLBONE.HPS", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string help = text.str();
  ASSERT_FALSE(help.empty()) << "build the assets first";
  EXPECT_NE(help.find("the next roll still goes"), std::string::npos);
  EXPECT_EQ(help.find("the house\r\nwill not roll: take some off"), std::string::npos);
}

// The player editor draws its screens on the local screen without macros or
// the clear-screen code.
TEST(SlbAssets, EditorScreensUseOnlyWhatTheEditorUnderstands) {
  const std::string image = library_image();
  for (int n : {45, 47, 51}) {
    const std::string t = screen_text(image, n).value_or("");
    EXPECT_EQ(t.find('@'), std::string::npos) << n;
    EXPECT_EQ(t.find("\x1b" "F\x10"), std::string::npos) << n;
  }
}

}  // namespace
}  // namespace rb
