// The sysop's tools as a sysop runs them: `ratlbone SETUP` and `ratlbone
// EDIT` with the console on pipes, read through a terminal emulator, and the
// files they leave behind.
#include <gtest/gtest.h>

#include "door/screen_library.h"
#include "e2e/support/door.h"
#include "e2e/support/keys.h"
#include "e2e/support/node_dir.h"
#include "records/records.h"

namespace e2e {
namespace {

// A library of this test's own: 45 the player list, 47 the record form, 51
// the exit prompt, 56 the SETUP labels.
std::string sysop_library() {
  // Slot n - 1 holds screen n, so 56 slots reach the highest screen named above. The slots left
  // unfilled become index entries of length 0.
  std::vector<std::string> texts(56);
  texts[44] = "\x1b" "P\x02\x05" "PLAYER LIST";
  texts[46] = "\x1b" "P\x02\x05" "RECORD FORM";
  texts[50] = "\x1b" "P\x11\x0a" "[ESC] Save  [A] Abandon";
  texts[55] = "\x1b" "P\x01\x05" "SETUP FORM";
  std::string index, body;
  // Starts count bytes from 1, and the texts follow the index directly: the first one starts at 56
  // * kIndexEntrySize + 1.
  const int32_t first = static_cast<int32_t>(texts.size()) * rb::kIndexEntrySize + 1;
  for (const std::string& t : texts) {
    rb::ScreenIndexEntry e;
    // Taken before the text is appended, so the body's size is still this text's own offset. An
    // empty text shares its start with the text after it.
    e.start = first + static_cast<int32_t>(body.size());
    e.length = static_cast<int32_t>(t.size());
    index += rb::encode_index_entry(e);
    body += t;
  }
  return index + body;
}

// The last line gets its CR LF too, and an empty list gives an empty string; the file comparisons
// below are byte for byte and depend on this.
std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

std::string times(const char* key, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += key;
  return out;
}

DoorOptions tool(const NodeDir& node, std::vector<std::string> args) {
  DoorOptions o;
  o.args = std::move(args);
  o.dir = node.path();
  return o;
}

TEST(SetupProgram, WritesANewConfigurationTypedFieldByField) {
  // Declared before the door, so the door is destroyed first and the directory outlives it.
  NodeDir node;
  node.write_file("RATLBONE.SLB", sysop_library());
  // A SETUP killed as it saved left its half-written file.
  node.write_file(".RATLBONE.CFG.k1LLed", "&H3F8/4\r\nY\r\n");
  Door d(tool(node, {"SETUP"}));
  ASSERT_TRUE(d.wait_for_text("Configuration File Not Found, Editing New File"));
  ASSERT_TRUE(d.send("x"));  // ends the pause
  ASSERT_TRUE(d.wait_for_text("Enter the name of your Bulletin Board System.")) << d.dump();
  EXPECT_TRUE(d.screen().contains("SETUP FORM"));

  using namespace keys;
  // Going up from the first field wraps to the last, so the comment line is filled first and the
  // cursor comes back down to the name.
  ASSERT_TRUE(d.send(std::string(kUp) + "Dedicated to testers" + kDown));  // 1 -> 14 -> 1
  ASSERT_TRUE(d.send(std::string("Sun-Bay BBS\rDale Porter\ry\r&h3f8/4\ry\r2\r")));
  ASSERT_TRUE(d.wait_for_text("Below is a list of Drop Files")) << d.dump();
  // The deletes clear up to twelve characters already in the drop file field, so that 3 stands
  // there alone. It is a choice from the list and is saved as SFDOORS.DAT.
  ASSERT_TRUE(d.send(times(kDel, 12) + "3\rc:\\bbs\\node1\rc:\\bbs\\bull99.asc\r"));
  // The ANSI bulletin's name is offered from the ASCII one just typed, cut after its dot. Those
  // are the 14 characters compared here, and typing only "ans" then completes C:\BBS\BULL99.ANS.
  ASSERT_TRUE(d.wait_for([&] { return d.screen().text_at(8, 32, 14) == "C:\\BBS\\BULL99."; }, 5,
                         "the ANSI bulletin prefilled"))
      << d.dump();
  ASSERT_TRUE(d.send("ans\r40\r2\r25\r"));
  ASSERT_TRUE(d.wait_for_text("50 Character Comment Line")) << d.dump();
  ASSERT_TRUE(d.send(kEsc));
  ASSERT_TRUE(d.wait_for_text("Save configuration file [Y]es / [N]o ?")) << d.dump();
  ASSERT_TRUE(d.send("Y"));
  ASSERT_TRUE(d.wait_for_text("Configuration file written.")) << d.dump();
  EXPECT_TRUE(d.screen().contains("Writing RATLBONE.CFG configuration file for Rattle-Bones..."));
  ASSERT_TRUE(d.send("x"));  // ends the pause
  ASSERT_TRUE(d.wait_for_text("NOTE! NOTE!")) << d.dump();
  EXPECT_TRUE(d.screen().contains("and may be edited with any word processer or text editor."));
  // The closing note waits for no key: the program ends by itself after it.
  EXPECT_EQ(d.wait_exit(), 0);

  EXPECT_EQ(node.read_file("RATLBONE.CFG"),
            crlf({"&H3F8/4", "Y", "Sun-Bay BBS", "Dale Porter", "SFDOORS.DAT", "C:\\BBS\\NODE1\\", "LOG",
                  "C:\\BBS\\BULL99.ASC", "C:\\BBS\\BULL99.ANS", "Wildcat", "Dedicated to testers", "40",
                  "2", "25"}));
  EXPECT_FALSE(node.exists(".RATLBONE.CFG.k1LLed"));
}

TEST(SetupProgram, EditsTheFileNamedOnTheCommandLineAndQuitsWithoutSaving) {
  NodeDir node;
  node.write_file("RATLBONE.SLB", sysop_library());
  const std::vector<std::string> lines = {"2",          "N",      "Night Owl BBS", "Ann Example",
                                          "DOOR.SYS",   "C:\\BBS\\", "NOLOG",     "C:\\B\\R.ASC",
                                          "C:\\B\\R.ANS", "Synchronet", "Owls",    "40", "2", "31"};
  node.write_file("NODE2.CFG", crlf(lines));
  {
    // The name is given in small letters while the file on disk is NODE2.CFG, so finding its
    // values on the form shows that case is ignored.
    Door d(tool(node, {"SETUP", "node2.cfg"}));
    ASSERT_TRUE(d.wait_for_text("Night Owl BBS")) << d.dump();
    // Typing into a field just entered replaces its old value: the name becomes "Early", not
    // "EarlyNight Owl BBS".
    ASSERT_TRUE(d.send("Early"));
    ASSERT_TRUE(d.wait_for_text("Early")) << d.dump();
    ASSERT_TRUE(d.send(keys::kEsc));
    ASSERT_TRUE(d.wait_for_text("[Y]es / [N]o")) << d.dump();
    ASSERT_TRUE(d.send(keys::kEsc));  // back to the form, the value kept
    // Waiting for the form's key line proves the prompt has gone; otherwise the next wait for
    // "[Y]es / [N]o" could match the old one.
    ASSERT_TRUE(d.wait_for_text("[DEL] Delete   [ESC] Quit")) << d.dump();
    ASSERT_TRUE(d.send(keys::kEsc));
    ASSERT_TRUE(d.wait_for_text("[Y]es / [N]o")) << d.dump();
    ASSERT_TRUE(d.send("n"));
    EXPECT_EQ(d.wait_exit(), 0);
  }
  EXPECT_EQ(node.read_file("NODE2.CFG"), crlf(lines));
  // A named file must not cause the default one to be made as well.
  EXPECT_FALSE(node.exists("RATLBONE.CFG"));

  // Saved this time.
  Door d(tool(node, {"SETUP", "NODE2.CFG"}));
  ASSERT_TRUE(d.wait_for_text("Night Owl BBS")) << d.dump();
  ASSERT_TRUE(d.send("Early"));
  ASSERT_TRUE(d.wait_for_text("Early")) << d.dump();
  ASSERT_TRUE(d.send(keys::kEsc));
  ASSERT_TRUE(d.wait_for_text("[Y]es / [N]o")) << d.dump();
  ASSERT_TRUE(d.send("y"));
  ASSERT_TRUE(d.wait_for_text("Configuration file written.")) << d.dump();
  EXPECT_TRUE(d.screen().contains("Writing NODE2.CFG configuration file for Rattle-Bones..."));
  ASSERT_TRUE(d.send("x"));
  EXPECT_EQ(d.wait_exit(), 0);
  std::vector<std::string> saved = lines;
  saved[2] = "Early";
  EXPECT_EQ(node.read_file("NODE2.CFG"), crlf(saved));
}

TEST(SetupProgram, EndOfInputLeavesWithoutWriting) {
  NodeDir node;
  node.write_file("RATLBONE.SLB", sysop_library());
  Door d(tool(node, {"SETUP"}));
  ASSERT_TRUE(d.wait_for_text("Configuration File Not Found"));
  ASSERT_TRUE(d.send("x"));
  ASSERT_TRUE(d.wait_for_text("Enter the name of your Bulletin Board System.")) << d.dump();
  ASSERT_TRUE(d.send("Half a name"));
  // Input ends in the middle of a field, with neither Enter nor Esc sent; this must count as
  // quitting, not as an answer to the save prompt.
  d.hang_up();
  EXPECT_EQ(d.wait_exit(), 0);
  EXPECT_FALSE(node.exists("RATLBONE.CFG"));
}

// Values depend on both the record and the day, so data written to the wrong place shows up in a
// comparison. Player 12 has a score of 10 * 12 + 3 = 123 on day index 3 and a month score of 512.
rb::PlayerRecord player(int n) {
  rb::PlayerRecord r;
  r.player_name = rb::fixed_text("PLAYER " + std::string(n < 10 ? "0" : "") + std::to_string(n), 30);
  for (int d = 0; d < 32; ++d) {
    r.daily_scores[d] = rb::to_fixed(10 * n + d);
    r.hands_allowed[d] = 40;
    r.hands_played[d] = static_cast<int16_t>(d);
    r.played_flags[d] = d % 2 ? -1 : 0;
    r.daily_losses[d] = static_cast<int16_t>(n + d);
  }
  r.month_score = rb::to_fixed(500 + n);
  r.days_played = 3;
  r.last_played = "01-02-2025";
  r.loans = 500;
  return r;
}

// The player file is records end to end with no header, numbered here from 1; a count of 0 gives
// an empty file.
std::string players(int count) {
  std::string out;
  for (int n = 1; n <= count; ++n) out += player(n).encode();
  return out;
}

// Supplies the configuration and screens for EDIT. The player file is left to the tests, which
// must write it before they start the door.
class EditProgram : public ::testing::Test {
 protected:
  EditProgram() {
    node.write_config(node.config());
    node.write_file("RATLBONE.SLB", sysop_library());
  }
  NodeDir node;
};

TEST_F(EditProgram, ScrollsToARecordChangesItAndSavesIt) {
  node.write_file("RATLBONE.DAT", players(12));
  Door d(tool(node, {"EDIT"}));
  Terminal& t = d.screen();
  ASSERT_TRUE(d.wait_for_text("PLAYER LIST")) << d.dump();
  ASSERT_TRUE(d.wait_for_text("PLAYER 10"));
  EXPECT_FALSE(t.contains("PLAYER 11"));
  ASSERT_TRUE(d.send(times(keys::kDown, 13)));  // two past the last
  // The list shows ten records, on rows 8 to 17. Thirteen presses from record 1 stop at 12, which
  // scrolls the list by two and leaves record 3 on top. Background 7 marks the bar.
  ASSERT_TRUE(d.wait_for([&] { return t.text_at(17, 26, 9) == "PLAYER 12" && t.cell(17, 26).bg == 7; }, 5,
                         "the bar on the last record"))
      << d.dump();
  EXPECT_EQ(t.text_at(8, 26, 9), "PLAYER 03");
  ASSERT_TRUE(d.send(keys::kEnter));
  ASSERT_TRUE(d.wait_for_text("RECORD FORM")) << d.dump();
  ASSERT_TRUE(d.wait_for_text("This is the name of the player. Be careful editing this.")) << d.dump();
  EXPECT_EQ(t.text_at(5, 34, 9), "PLAYER 12");
  EXPECT_EQ(t.text_at(6, 34, 3), "512");
  // Nine deletes remove "PLAYER 12" exactly, and fifteen are more than enough for the score. Each
  // Enter moves on a field, ending on the third.
  ASSERT_TRUE(d.send(times(keys::kDel, 9) + "zed\r" + times(keys::kDel, 15) + "77\r"));
  ASSERT_TRUE(d.wait_for_text("This is TRUE or FALSE")) << d.dump();
  // The blank after ZED shows that nothing of the longer old name remains.
  EXPECT_EQ(t.text_at(5, 34, 4), "ZED ");
  ASSERT_TRUE(d.send(keys::kEsc));
  ASSERT_TRUE(d.wait_for_text("[ESC] Save  [A] Abandon")) << d.dump();
  // At the exit prompt a second Esc means save; only A abandons.
  ASSERT_TRUE(d.send(keys::kEsc));
  ASSERT_TRUE(d.wait_for([&] { return t.text_at(8, 26, 9) == "PLAYER 01" && !t.contains("RECORD FORM"); }, 5,
                         "the list from the top again"))
      << d.dump();
  ASSERT_TRUE(d.send(keys::kEsc));
  EXPECT_EQ(d.wait_exit(), 0);
  // Searched in the raw output because the returning list may already have wiped the message from
  // the emulated screen.
  EXPECT_NE(d.raw().find("Saving Changes..."), std::string::npos) << "drawn before the list came back";

  rb::PlayerRecord changed = player(12);
  changed.player_name = rb::fixed_text("ZED", 30);
  changed.month_score = rb::to_fixed(77);
  // The whole file is compared, so the eleven other records and the untouched fields of this one
  // must keep their bytes.
  EXPECT_EQ(node.read_file("RATLBONE.DAT"), players(11) + changed.encode());
}

TEST_F(EditProgram, AbandonedChangesAndEndedInputLeaveTheFileAlone) {
  node.write_file("RATLBONE.DAT", players(2));
  Door d(tool(node, {"EDIT"}));
  ASSERT_TRUE(d.wait_for_text("PLAYER 02")) << d.dump();
  ASSERT_TRUE(d.send(std::string(keys::kDown) + keys::kEnter));
  ASSERT_TRUE(d.wait_for_text("RECORD FORM")) << d.dump();
  ASSERT_TRUE(d.send("NOBODY"));
  ASSERT_TRUE(d.wait_for_text("NOBODY")) << d.dump();
  ASSERT_TRUE(d.send(keys::kEsc));
  ASSERT_TRUE(d.wait_for_text("[A] Abandon")) << d.dump();
  ASSERT_TRUE(d.send("a"));
  ASSERT_TRUE(d.wait_for_text("PLAYER LIST")) << d.dump();
  ASSERT_TRUE(d.send(keys::kEnter));
  ASSERT_TRUE(d.wait_for_text("RECORD FORM")) << d.dump();
  ASSERT_TRUE(d.send("GONE"));
  ASSERT_TRUE(d.wait_for_text("GONE")) << d.dump();
  d.hang_up();  // the keys end inside the form: nothing is saved
  EXPECT_EQ(d.wait_exit(), 0);
  // One comparison covers both attempts: the record abandoned with A and the one open when input
  // ended.
  EXPECT_EQ(node.read_file("RATLBONE.DAT"), players(2));
}

TEST_F(EditProgram, AnEmptyFileHasNoRecordsToEdit) {
  // The file exists but holds zero bytes, which is a different case from having no file.
  node.write_file("RATLBONE.DAT", "");
  Door d(tool(node, {"EDIT"}));
  ASSERT_TRUE(d.wait_for_text("No Records To Edit...")) << d.dump();
  // No key is sent: EDIT leaves by itself, and its message must still be on the screen afterwards.
  EXPECT_EQ(d.wait_exit(), 0);
  EXPECT_TRUE(d.screen().contains("No Records To Edit...")) << d.dump();
}

}  // namespace
}  // namespace e2e
