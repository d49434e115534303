/*
 * Runs the record editor on scripted keys and checks the screen on the way and the bytes of
 * RATLBONE.DAT afterwards; the last tests call the local screen drawing and the number conversions
 * directly. A test writes its file, queues its keys and sets its hooks before run_editor, because
 * that call runs until the script leads the editor out or runs dry. The hook before_key[k] runs
 * once k keys have been taken, so it sees the screen that key k, counted from 0, will act on. A
 * name in angle brackets is one key and <DEL*15> is fifteen, which the index sums rely on.
 */
#include "sysop/editor.h"

#include <gtest/gtest.h>

#include <optional>

#include "door/numbers.h"
#include "platform/errors.h"
#include "records/records.h"
#include "records/table_hold.h"
#include "support/test_session.h"
#include "sysop/record_form.h"
#include "sysop/sysop_support.h"

namespace rb {
namespace {

using test::cells;
using test::keys;

// The editor gets a Session of its own on a SysopConsole, while t lends it the link, clock, dice
// and temporary directory, and the settings are copied from t.s. Members are built in the order
// declared, so t must come first and console before s.
struct EditRun {
  EditRun() {
    t.clock.set(2026, 11, 22, 12 * 3600.0);  // November: 30 days, today the 22nd
    s.d = t.s.d;
    test::write_sysop_library(t.dir);
  }
  test::TestSession t;
  test::SysopConsole console{t.clock};
  Session s{console, t.link, t.clock, t.random};
};

// A player whose every field, unused slots included, holds its own value.
PlayerRecord fixture_player(int n) {
  PlayerRecord r;
  char name[31];
  std::snprintf(name, sizeof name, "PLAYER %02d", n);
  r.player_name = fixed_text(name, 30);
  // The index is the day of the month and slot 0 belongs to no day: in record 3 the 23rd scores
  // 300 + 23 = 323, in slot 23.
  for (int d = 0; d < 32; ++d) {
    r.daily_scores[d] = to_fixed(100 * n + d);
    r.hands_allowed[d] = static_cast<int16_t>(40 + d % 3);
    r.hands_played[d] = static_cast<int16_t>(d % 40);
    r.played_flags[d] = d % 2 ? -1 : 0;
    r.daily_losses[d] = static_cast<int16_t>(-7 * d - n);
  }
  r.month_score = to_fixed(1000 + n);
  r.days_played = static_cast<int16_t>(n % 30);
  r.month_wins = 3;
  r.free_hands = 4;
  r.last_played = "11-21-2026";
  r.extra_days_used = 1;
  // An int16_t holds 500 * n up to n = 65, which is above the 25 records used here.
  r.loans = static_cast<int16_t>(500 * n);
  return r;
}

// `third` replaces record 3, and has no effect when count is below 3.
std::string fixture_file(int count, PlayerRecord* third = nullptr) {
  std::string out;
  for (int n = 1; n <= count; ++n) {
    PlayerRecord r = fixture_player(n);
    if (n == 3 && third) r = *third;
    out += r.encode();
  }
  return out;
}

// The name shown on a list row (columns 26 to 55).
std::string list_name(const Screen& sc, int row) {
  return rb::trim(cells(sc, row, 26, 30));
}

TEST(EditorList, ScrollsAfterTheTenthNameStopsOnTheLastAndScrollsBack) {
  EditRun r;
  r.t.dir.write("RATLBONE.DAT", fixture_file(25));
  for (int i = 0; i < 30; ++i) keys(r.console, "<N>");  // 5 more than the list holds
  // Nine Ups go from record 25 to 16, the top of the ten shown, without a scroll; the tenth goes
  // to 15 and has to scroll.
  for (int i = 0; i < 10; ++i) keys(r.console, "<U>");  // back to row 8, then one scroll
  // Keys 40 to 43: Enter opens the form, Esc asks whether to save, A abandons, and the last Esc
  // leaves the list.
  keys(r.console, "<CR><ESC>A<ESC>");

  const Screen& sc = r.s.screen;
  r.console.before_key[0] = [&] {
    EXPECT_EQ(cells(sc, 2, 5, 11), "PLAYER LIST");
    EXPECT_EQ(list_name(sc, 8), "PLAYER 01");
    // The bar reaches one column past the name on either side, to 25 and 56.
    EXPECT_EQ(sc.cell(8, 25).attr, 0x70);
    EXPECT_EQ(sc.cell(8, 56).attr, 0x70);
    EXPECT_EQ(list_name(sc, 17), "PLAYER 10");
    EXPECT_EQ(sc.cell(17, 26).attr, 0x07);
    EXPECT_EQ(sc.row_text(18), std::string(80, ' '));
  };
  r.console.before_key[9] = [&] {  // the bar on the tenth name, at the bottom row
    EXPECT_EQ(sc.cell(17, 26).attr, 0x70);
    EXPECT_EQ(sc.cell(16, 26).attr, 0x07);
    EXPECT_EQ(list_name(sc, 8), "PLAYER 01");
  };
  r.console.before_key[10] = [&] {  // one Down more scrolls the list up
    EXPECT_EQ(list_name(sc, 8), "PLAYER 02");
    EXPECT_EQ(list_name(sc, 17), "PLAYER 11");
    EXPECT_EQ(sc.cell(17, 26).attr, 0x70);
  };
  // Record 25 is reached after 24 Downs, so the last six must change nothing.
  r.console.before_key[30] = [&] {  // all Downs done: the bar stopped on 25
    EXPECT_EQ(list_name(sc, 8), "PLAYER 16");
    EXPECT_EQ(list_name(sc, 17), "PLAYER 25");
    EXPECT_EQ(sc.cell(17, 26).attr, 0x70);
  };
  r.console.before_key[39] = [&] {  // nine Ups: the bar on row 8, nothing scrolled
    EXPECT_EQ(list_name(sc, 8), "PLAYER 16");
    EXPECT_EQ(sc.cell(8, 26).attr, 0x70);
  };
  r.console.before_key[40] = [&] {  // one more Up scrolls the list back down
    EXPECT_EQ(list_name(sc, 8), "PLAYER 15");
    EXPECT_EQ(list_name(sc, 17), "PLAYER 24");
    EXPECT_EQ(sc.cell(8, 26).attr, 0x70);
    EXPECT_EQ(sc.cell(9, 26).attr, 0x07);
  };
  r.console.before_key[41] = [&] {  // Enter opened record 15
    EXPECT_EQ(cells(sc, 2, 5, 11), "RECORD FORM");
    EXPECT_EQ(cells(sc, 5, 34, 30), fixed_text("PLAYER 15", 30));
  };
  r.console.before_key[43] = [&] {  // after abandoning, the list starts at record 1 again
    EXPECT_EQ(list_name(sc, 8), "PLAYER 01");
    EXPECT_EQ(sc.cell(8, 26).attr, 0x70);
    EXPECT_EQ(list_name(sc, 17), "PLAYER 10");
  };

  run_editor(r.s);

  // 30 Downs, 10 Ups and 4 more keys; a lower count would mean that the editor left early.
  EXPECT_EQ(r.console.taken(), 44u);
  EXPECT_EQ(r.t.dir.read("RATLBONE.DAT"), fixture_file(25));
  EXPECT_EQ(sc.row_text(8), std::string(80, ' '));  // Esc on the list clears the screen
}

TEST(Editor, SavedChangesReachExactlyTheirBytes) {
  EditRun r;
  // Record 3 gets values that the form cannot show in full or would write differently. They must
  // survive a save unless their own field is edited, so a save that rebuilt the record from the
  // texts on the screen would fail here.
  PlayerRecord third = fixture_player(3);
  third.hands_allowed[5] = 100;                       // wider than its field
  third.daily_scores[7] = to_fixed(12'345'678'901);   // wider than its field
  third.days_played = 123;
  third.played_flags[23] = 1;                         // set, but not as -1
  third.played_flags[22] = -1;
  // The last four digits are decimals, so this is 12345.6789 dollars.
  third.month_score = 12'345'6789;                    // not whole dollars
  third.last_played = "11-21-26  ";
  r.t.dir.write("RATLBONE.DAT", fixture_file(25, &third));

  keys(r.console,
       "<N><N><CR>"                      // record 3
       "bones mcgee<CR>"                 // forced to capitals
       "<DEL*15>987654321<CR>"           // monthly score
       " <CR>"                           // today's played flag off
       "<DEL*10>5x0<AR>"                 // today's score, then the 23rd
       "<DEL*10>75"                      // the 23rd's score
       "<U>  <ESC>"                      // the 23rd's flag toggled twice: unchanged
       "<ESC><ESC>");                    // save, leave
  const Screen& sc = r.s.screen;
  r.console.before_key[3] = [&] {
    EXPECT_EQ(cells(sc, 7, 49, 15), "November 22nd  ");
    EXPECT_EQ(sc.cell(7, 49).attr, 0x0C);
    EXPECT_EQ(cells(sc, 5, 34, 9), "PLAYER 03");
    EXPECT_EQ(sc.cell(5, 34).attr, 0x70);
    EXPECT_EQ(cells(sc, 6, 34, 15), "12345.6789     ");
    EXPECT_EQ(sc.cell(6, 34).attr, 0x0E);
    EXPECT_EQ(cells(sc, 7, 34, 5), "TRUE ");
    // The 123 days played are cut to the two columns of the field, yet the saved record must still
    // hold 123.
    EXPECT_EQ(cells(sc, 11, 34, 2), "12");
    EXPECT_EQ(cells(sc, 15, 34, 10), "11-21-26  ");
    EXPECT_EQ(cells(sc, 20, 12, 56), "This is the name of the player. Be careful editing this.");
  };
  // Three keys opened the form, 12 typed the name and 25 replaced the monthly score, so this is
  // key 40.
  r.console.before_key[3 + 12 + 25] = [&] {  // on the played flag: shown for editing
    EXPECT_EQ(cells(sc, 7, 34, 5), "TRUE ");
    EXPECT_EQ(sc.cell(7, 34).attr, 0x70);
    EXPECT_EQ(cells(sc, 21, 12, 52), "a players day. Use SPACE BAR to toggle TRUE / FALSE.");
  };
  // Two keys for the flag and 14 for the score and the change of day lead from key 40 to key 56.
  // The cursor stays on the day's score, so the next deletions and the 75 go to the 23rd.
  r.console.before_key[3 + 12 + 25 + 2 + 14] = [&] {  // the 23rd after Alt+Right
    EXPECT_EQ(cells(sc, 7, 49, 15), "November 23rd  ");
    EXPECT_EQ(cells(sc, 7, 34, 5), "TRUE ");
    EXPECT_EQ(cells(sc, 8, 34, 10), "323       ");
  };

  run_editor(r.s);

  EXPECT_TRUE(r.console.keys.empty());
  // Starting from `third` means that whatever is not set below must keep its value: the flag of
  // the 23rd is still 1 after two toggles, not -1.
  PlayerRecord expected = third;
  expected.player_name = fixed_text("BONES MCGEE", 30);
  expected.month_score = to_fixed(987654321);
  expected.played_flags[22] = 0;
  // The score field does not take the x of 5x0.
  expected.daily_scores[22] = to_fixed(50);
  expected.daily_scores[23] = to_fixed(75);
  std::string file = fixture_file(25, &third);
  // Record 3 starts two whole records into the file; the other 24 must be unchanged.
  file.replace(2 * kPlayerRecordSize, kPlayerRecordSize, expected.encode());
  EXPECT_EQ(r.t.dir.read("RATLBONE.DAT"), file);
}

TEST(Editor, DaysWrapAroundTheMonth) {
  EditRun r;
  // Replaces the 22nd set by EditRun, so that the first step back already crosses the start of the
  // month.
  r.t.clock.set(2026, 11, 1, 12 * 3600.0);
  r.t.dir.write("RATLBONE.DAT", fixture_file(1));
  // The three Downs pass the name, the monthly score and the played flag, and stop on the day's
  // score.
  keys(r.console, "<CR><N><N><N><AL><AL><AR><AR><AR><N>");
  const Screen& sc = r.s.screen;
  std::vector<std::string> captions;
  // Hook 4 sees the form before a day key is taken, hooks 5 to 9 the day after each of the five:
  // 30, 29, 30, 1, 2.
  for (size_t k = 4; k <= 9; ++k) r.console.before_key[k] = [&] { captions.push_back(cells(sc, 7, 49, 15)); };
  run_editor(r.s);
  EXPECT_EQ(captions, (std::vector<std::string>{"November 1st   ", "November 30th  ", "November 29th  ",
                                                "November 30th  ", "November 1st   ", "November 2nd   "}));
  EXPECT_EQ(r.t.dir.read("RATLBONE.DAT"), fixture_file(1));  // the keys ran out: nothing saved
}

TEST(Editor, SavingChangesIsShownBeforeTheWrite) {
  EditRun r;
  r.t.dir.write("RATLBONE.DAT", fixture_file(2));
  keys(r.console, "<N><CR>NEW NAME<ESC><ESC><ESC>");
  bool shown = false;
  // The file is read while the message is on the screen, so a write that came first would already
  // have changed it.
  r.console.on_present = [&](const Screen& sc) {
    if (cells(sc, 17, 32, 17) == "Saving Changes..." && sc.cell(17, 32).attr == 0x0F) {
      shown = true;
      EXPECT_EQ(r.t.dir.read("RATLBONE.DAT"), fixture_file(2)) << "drawn only after the write";
    }
  };
  run_editor(r.s);
  // The check in the hook proves nothing if the message was never drawn.
  EXPECT_TRUE(shown);
  // Record 2 starts one record in, with its name. The old PLAYER 02 had its 2 in ninth place, so
  // the space there shows that the old name was cleared and not just typed over.
  EXPECT_EQ(r.t.dir.read("RATLBONE.DAT").substr(kPlayerRecordSize, 9), "NEW NAME ");
}

// A number typed into a field is typed anew: 20 over 1001 was 2001.
TEST(Editor, ANumberTypedIntoAFieldReplacesIt) {
  EditRun r;
  r.t.dir.write("RATLBONE.DAT", fixture_file(2));
  keys(r.console, "<CR><CR>20<CR><ESC><ESC><ESC>");  // record 1: name kept, monthly score

  run_editor(r.s);

  PlayerRecord expected = fixture_player(1);
  expected.month_score = to_fixed(20);
  // Enter alone passed the name, so in the whole record only the monthly score may differ.
  EXPECT_EQ(r.t.dir.read("RATLBONE.DAT").substr(0, kPlayerRecordSize), expected.encode());
}

TEST(Editor, AbandoningLeavesTheRecordAsItWas) {
  EditRun r;
  r.t.dir.write("RATLBONE.DAT", fixture_file(3));
  // Keys 2 to 13 edit the name and the monthly score, key 14 is Esc, and the prompt ignores the x
  // before A drops both edits.
  keys(r.console, "<N><CR>NEW NAME<CR>123<ESC>xA<ESC>");
  const Screen& sc = r.s.screen;
  r.console.before_key[15] = [&] { EXPECT_EQ(cells(sc, 17, 10, 23), "[ESC] Save  [A] Abandon"); };
  run_editor(r.s);
  EXPECT_TRUE(r.console.keys.empty());
  EXPECT_EQ(r.t.dir.read("RATLBONE.DAT"), fixture_file(3));
}

// One writer per record: EDIT takes the seat of the record it opens, as a
// node does, and a record at the table on a node opens read-only.
TEST(Editor, TakesTheSeatOfTheRecordItOpens) {
  EditRun r;
  r.t.dir.write("RATLBONE.DAT", fixture_file(2));
  keys(r.console, "<N><CR>20<ESC><ESC><ESC>");
  bool seat_held = false, free_again = false;
  r.console.before_key[2] = [&] {  // in the form of PLAYER 02
    TableHold node;
    // The name is asked for in small letters with spaces around it, so the refusal must not depend
    // on case or padding.
    seat_held = !node.try_take("RATLBONE.TBL", " player 02 ");
    TableHold other;
    // The hold covers one record, so another player can still sit down.
    EXPECT_TRUE(other.try_take("RATLBONE.TBL", "PLAYER 01"));
  };
  // The 20 went into the name field, so the record was saved under a new name; the seat to be
  // given back is the one taken under the old name.
  r.console.before_key[6] = [&] {  // back at the list
    TableHold node;
    free_again = node.try_take("RATLBONE.TBL", "PLAYER 02");
  };
  run_editor(r.s);
  EXPECT_TRUE(seat_held);
  EXPECT_TRUE(free_again);
}

TEST(Editor, ARecordAtTheTableOpensReadOnly) {
  EditRun r;
  r.t.dir.write("RATLBONE.DAT", fixture_file(2));
  TableHold playing;
  // This hold and the editor's attempt are in the same process, so the test needs holds that
  // conflict there too. Locks owned by a process as a whole, such as fcntl record locks, would
  // not.
  ASSERT_TRUE(playing.try_take("RATLBONE.TBL", "PLAYER 02"));
  keys(r.console, "<N><CR>NEW NAME<CR>555<ESC><ESC>");
  std::string note;
  r.console.before_key[2] = [&] { note = cells(r.s.screen, 17, 8, 55); };
  run_editor(r.s);
  EXPECT_TRUE(r.console.keys.empty()) << "Esc left the form at once, and the list";
  EXPECT_EQ(note, "Read only: this player is at the table on a node now. E");
  EXPECT_EQ(r.t.dir.read("RATLBONE.DAT"), fixture_file(2));
}

TEST(Editor, AMonthlyScoreTheFileCannotHoldIsRefused) {
  EditRun r;
  r.t.dir.write("RATLBONE.DAT", fixture_file(1));
  keys(r.console,
       "<CR><CR>"
       "<DEL*15>999999999999999<CR>"  // above the largest score: offered again
       "<ESC>"                        // still refused
       "<H>000000000000001<CR>"       // now 1
       "<ESC><ESC><ESC>");
  const Screen& sc = r.s.screen;
  std::string after_refusal, after_acceptance;
  // Two keys to reach the field, 15 deletions, 15 nines and Enter make 33.
  r.console.before_key[2 + 15 + 15 + 1] = [&] { after_refusal = sc.row_text(21); };
  // Esc, Home, 15 digits and Enter lead on to 51. The 15 digits cover all the nines, so nothing of
  // the refused number is left.
  r.console.before_key[2 + 15 + 15 + 1 + 1 + 1 + 15 + 1] = [&] { after_acceptance = sc.row_text(21); };
  run_editor(r.s);
  EXPECT_EQ(rb::trim(after_refusal), "Refused: the score can be at most 922,337,203,685,477.");
  EXPECT_EQ(rb::trim(after_acceptance), "a players day. Use SPACE BAR to toggle TRUE / FALSE.");
  EXPECT_TRUE(r.console.keys.empty());
  // One bell for Enter and one for Esc: leaving by Esc does not get round the check.
  EXPECT_EQ(r.s.screen.bells(), 2);
  PlayerRecord expected = fixture_player(1);
  expected.month_score = to_fixed(1);
  EXPECT_EQ(r.t.dir.read("RATLBONE.DAT"), expected.encode());
}

TEST(Editor, RecordCountIgnoresAPartialRecord) {
  const struct {
    size_t size;
    int shown;
  } cases[] = {{1000, 1}, {1140, 2}, {1709, 2}};
  // A record is 570 bytes, so 1000 bytes hold one record and 430 bytes of the next.
  for (const auto& c : cases) {
    EditRun r;
    std::string file = fixture_file(2).substr(0, c.size);
    r.t.dir.write("RATLBONE.DAT", file);
    keys(r.console, "<N><N><CR><ESC><ESC><ESC>");  // save a record without a change
    // The list names the whole records and nothing after them.
    std::vector<std::string> listed;
    r.console.before_key[0] = [&] {
      for (int row = 8; row <= 17; ++row) listed.push_back(list_name(r.s.screen, row));
    };
    run_editor(r.s);
    // Saving record 1 must also leave the partial record behind it in place.
    EXPECT_EQ(r.t.dir.read("RATLBONE.DAT"), file) << c.size;
    // Rows without a record are blank and trim to an empty string, so the names left empty here
    // check that nothing else is listed.
    std::vector<std::string> names(10);
    for (int n = 1; n <= c.shown; ++n) names[size_t(n - 1)] = "PLAYER 0" + std::to_string(n);
    EXPECT_EQ(listed, names) << c.size;
  }
  EditRun r;
  r.t.dir.write("RATLBONE.DAT", fixture_file(2).substr(0, 1000));
  keys(r.console, "<N>");
  r.console.before_key[0] = [&] {
    EXPECT_EQ(list_name(r.s.screen, 8), "PLAYER 01");
    EXPECT_EQ(r.s.screen.row_text(9), std::string(80, ' '));
  };
  run_editor(r.s);
}

TEST(Editor, NoRecordsToEdit) {
  for (bool exists : {true, false}) {
    EditRun r;
    // One byte short of a record, so the file counts as having none and must be left as it is.
    if (exists) r.t.dir.write("RATLBONE.DAT", std::string(569, 'x'));
    EXPECT_THROW(run_editor(r.s), ProgramEnd);
    EXPECT_EQ(r.s.screen.row_text(1).substr(0, 22), "No Records To Edit... ") << exists;
    // TempDir::read gives an empty string for a missing file, hence the 0.
    EXPECT_EQ(r.t.dir.read("RATLBONE.DAT").size(), exists ? 569u : 0u);
  }
}

TEST(LocalScreen, DrawsCodesOnTheLocalScreenOnly) {
  test::TestSession t;
  // The literals are split because a hex escape takes in every hex digit after it: unsplit, the F,
  // B and C would become part of the number. The byte 3 after ESC J makes the three blanks between
  // AB and C, and the bytes 10 and 20 after ESC P are the row and column of the next text.
  test::write_library_with(t.dir, 4,
                           "\x1b" "F\x0e" "AB\x1b" "B0\x1b" "J\x03" "C\x1b" "P\x0a\x14" "@BBS@\x1b" "Qy\x1b"
                           "F0k");
  // The caller is connected, so an empty link.sent at the end means that nothing was sent, not
  // that there was nobody to send to.
  t.s.d.local_mode = 0;
  t.s.d.port_open = -1;
  t.link.open = true;
  t.s.cfg.bbs_name = "Sun-Bay";
  t.s.screen.set_colours(7, 1);
  // A coloured Z away from the drawn text shows whether the screen was cleared, and with which
  // colours.
  t.s.screen.set_cell(5, 5, Cell{'Z', 0x1F});
  t.s.screen.move_to(3, 3);
  local_screen(t.s, 4, -1);
  const Screen& sc = t.s.screen;
  EXPECT_EQ(cells(sc, 1, 1, 6), "AB   C");
  EXPECT_EQ(sc.cell(1, 1).attr, 0x0E);  // cleared to 7 on 0 first, then yellow
  EXPECT_EQ(cells(sc, 10, 20, 8), "@BBS@Qyk");  // no macros; an unknown code's ESC dropped
  EXPECT_EQ(sc.cell(10, 27).attr, 0x00);
  EXPECT_EQ(sc.cell(5, 5), (Cell{' ', 0x07}));
  EXPECT_TRUE(t.link.sent.empty());
}

TEST(LocalScreen, AMissingLibraryOrABadEntryIsARunTimeError) {
  // Screen 2 is empty; an entry whose text runs past the end of the file,
  // a number beyond the index, and no library at all.
  std::string past_end = test::make_library({"ab", ""});
  // The text of screen 1 is only two bytes long, so a length of 100 runs past the end of the file.
  past_end[4] = 100;  // screen 1's length
  const struct {
    const char* what;
    std::optional<std::string> library;
    int16_t number;
    int code;
  } cases[] = {
      {"no library", std::nullopt, 1, kFileNotFound},
      {"beyond the index", test::make_library({"ab", ""}), 3, kReadPastEnd},
      {"number 0", test::make_library({"ab", ""}), 0, kReadPastEnd},
      {"text past the end", past_end, 1, kReadPastEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestSession t;
    if (c.library) t.dir.write("RATLBONE.SLB", *c.library);
    try {
      local_screen(t.s, c.number, 0);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), c.code);
    }
  }
  test::TestSession t;
  t.dir.write("RATLBONE.SLB", test::make_library({"ab", ""}));
  local_screen(t.s, 2, 0);  // an empty screen draws nothing
  local_screen(t.s, 1, 0);
  EXPECT_EQ(cells(t.s.screen, 1, 1, 2), "ab");
}

TEST(RecordForm, FixedPointTextsBothWays) {
  // The fixed values count ten-thousandths, so -125000 is -12.5. Zeros at the end of the decimals
  // are not written.
  const struct {
    int64_t fixed;
    const char* text;
  } cases[] = {{0, "0"},
               {to_fixed(300), "300"},
               {-125000, "-12.5"},
               {1, "0.0001"},
               {to_fixed(kMaxMonthScore), "922337203685477"},
               {INT64_MAX, "922337203685477.5807"},
               {INT64_MIN, "-922337203685477.5808"}};
  // Each row is checked in both directions, so text and number must be exact inverses, also at
  // both ends of int64_t.
  for (const auto& c : cases) {
    EXPECT_EQ(fixed_decimal_text(c.fixed), c.text);
    EXPECT_EQ(parse_fixed(c.text), c.fixed) << c.text;
  }
  // Spaces in front are skipped, and the number ends at the next space.
  EXPECT_EQ(parse_fixed("  42 7"), to_fixed(42));
  EXPECT_EQ(parse_fixed("abc"), 0);
  // 1.00005 is 10000.5 ten-thousandths and goes to the even 10000; 1.00015 is 10001.5 and goes to
  // 10002.
  EXPECT_EQ(parse_fixed("1.00005"), 10000);  // half to even
  EXPECT_EQ(parse_fixed("1.00015"), 10002);
  // One ten-thousandth more than INT64_MAX, though the same digits with a minus are INT64_MIN and
  // fit.
  EXPECT_EQ(parse_fixed("922337203685477.5808"), std::nullopt);
  EXPECT_EQ(parse_fixed("99999999999999999999"), std::nullopt);

  EXPECT_TRUE(month_score_acceptable("922337203685477"));
  EXPECT_TRUE(month_score_acceptable(""));
  EXPECT_FALSE(month_score_acceptable("922337203685478"));
  // This would fit in an int64_t, but the limit is the whole number 922337203685477, so even half
  // a dollar more is refused.
  EXPECT_FALSE(month_score_acceptable("922337203685477.5"));
  EXPECT_FALSE(month_score_acceptable("999999999999999"));
}

}  // namespace
}  // namespace rb
