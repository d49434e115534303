#include "sysop/setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "support/test_session.h"
#include "sysop/setup_form.h"
#include "sysop/sysop_support.h"

namespace rb {
namespace {

using test::keys;

struct SetupRun {
  SetupRun() {
    s.d = t.s.d;
    test::write_sysop_library(t.dir);
  }
  test::TestSession t;
  test::SysopConsole console{t.clock};
  Session s{console, t.link, t.clock, t.random};
};

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

const std::vector<std::string> kExisting = {
    "2",  "N", "Night Owl BBS", "Ann Example", "DOOR.SYS", "C:\\BBS\\", "NOLOG",
    "C:\\B\\R.ASC", "C:\\B\\R.ANS", "Synchronet", "For the night owls", "40", "2", "31"};

TEST(SetupFileName, ComesFromTheCommandTail) {
  const struct {
    const char* tail;
    const char* name;
  } cases[] = {
      {"", "RATLBONE.CFG"},
      {"SETUP", "RATLBONE.CFG"},
      {"  setup  ", "RATLBONE.CFG"},
      {"SETUP node2.cfg", "NODE2.CFG"},
      {"node2.cfg setup", "NODE2.CFG"},
      {"LOCAL", "LOCAL"},  // SETUP started for a missing file takes the other words
      {"SETUP SETUP", "SETUP"},
  };
  for (const auto& c : cases) EXPECT_EQ(setup_file_name(c.tail, "RATLBONE.CFG"), c.name) << c.tail;
}

TEST(SetupFields, LeavingAFieldAppliesItsRule) {
  const struct {
    int field;
    const char* typed;
    const char* f6;
    const char* f7;
    const char* f8;
  } cases[] = {
      // BBS software numbers fill in the software and its drop file.
      {6, "2", "Wildcat", "CALLINFO.BBS", "D:\\KEEP\\"},
      {6, " 1 ", "Wildcat", "DOOR.SYS", "C:\\WC30\\WCWORK\\NODE1\\"},
      {6, "7", "Remote Access", "DORINFO1.DEF", "D:\\KEEP\\"},
      {6, "18", "Renegade", "DOOR.SYS", "D:\\KEEP\\"},
      {6, "19", "19", "old.drop", "D:\\KEEP\\"},
      {6, "0", "0", "old.drop", "D:\\KEEP\\"},
      {6, "Maximus", "Maximus", "old.drop", "D:\\KEEP\\"},
      // Drop-file numbers 1 to 6, then upper case.
      {7, "3", "sw", "SFDOORS.DAT", "D:\\KEEP\\"},
      {7, " 5  ", "sw", "CHAIN.TXT", "D:\\KEEP\\"},
      {7, "6", "sw", "DOOR32.SYS", "D:\\KEEP\\"},
      {7, "7", "sw", "7", "D:\\KEEP\\"},
      {7, "9", "sw", "9", "D:\\KEEP\\"},
      {7, "12", "sw", "12", "D:\\KEEP\\"},
      {7, "door.sys", "sw", "DOOR.SYS", "D:\\KEEP\\"},
  };
  for (const auto& c : cases) {
    SetupValues v{};
    v[5] = "sw";
    v[6] = "old.drop";
    v[7] = "D:\\KEEP\\";
    v[static_cast<size_t>(c.field - 1)] = c.typed;
    EXPECT_EQ(leave_setup_field(v, c.field), -1);
    EXPECT_EQ(v[5], c.f6) << c.typed;
    EXPECT_EQ(v[6], c.f7) << c.typed;
    EXPECT_EQ(v[7], c.f8) << c.typed;
  }

  for (int field : {3, 4, 5, 8, 10}) {
    SetupValues v{};
    v[static_cast<size_t>(field - 1)] = "y &h3f8";
    leave_setup_field(v, field);
    EXPECT_EQ(v[static_cast<size_t>(field - 1)], "Y &H3F8") << field;
  }
  for (int field : {1, 2, 11, 12, 13, 14}) {
    SetupValues v{};
    v[static_cast<size_t>(field - 1)] = "Kept as Typed";
    leave_setup_field(v, field);
    EXPECT_EQ(v[static_cast<size_t>(field - 1)], "Kept as Typed") << field;
  }
}

TEST(SetupFields, TheAsciiBulletinPrefillsTheAnsiOneUpToItsDot) {
  SetupValues v{};
  v[8] = "c:\\bbs\\bull99.asc      ";
  v[9] = "        ";
  EXPECT_EQ(leave_setup_field(v, 9), 14);
  EXPECT_EQ(v[8], "C:\\BBS\\BULL99.ASC      ");
  EXPECT_EQ(v[9], "C:\\BBS\\BULL99.");

  v[9] = "X.ANS";  // an ANSI name already there is kept
  EXPECT_EQ(leave_setup_field(v, 9), -1);
  EXPECT_EQ(v[9], "X.ANS");

  v[8] = "NODOT";
  v[9] = "";
  EXPECT_EQ(leave_setup_field(v, 9), -1);
  EXPECT_EQ(v[9], "");
}

TEST(SetupFields, LinesOfAFileFillTheFormAndTheFormWritesThemBack) {
  SetupValues v = setup_values_from_lines(kExisting);
  EXPECT_EQ(v[0], "Night Owl BBS");
  EXPECT_EQ(v[2], "N");
  EXPECT_EQ(v[3], "2");
  EXPECT_EQ(v[4], "N");  // NOLOG
  EXPECT_EQ(v[5], "Synchronet");
  EXPECT_EQ(v[13], "For the night owls");
  // Paths as this system writes them.
  EXPECT_EQ(v[7], native_separators("C:\\BBS\\"));
  EXPECT_EQ(v[8], native_separators("C:\\B\\R.ASC"));
  EXPECT_EQ(v[9], native_separators("C:\\B\\R.ANS"));
  std::vector<std::string> native = kExisting;
  for (size_t line : {5, 7, 8}) native[line] = native_separators(native[line]);
  EXPECT_EQ(setup_config_bytes(v), crlf(native));

  // Hand-edited values: padding trimmed, "log" in any case, a value longer
  // than its field cut to the field, missing lines empty.
  std::vector<std::string> lines = {"  &H2F8/3  ", "y", std::string(45, 'B'), "Sys", "DOOR.SYS",
                                    "C:\\BBS", " log "};
  v = setup_values_from_lines(lines);
  EXPECT_EQ(v[3], "&H2F8/3");
  EXPECT_EQ(v[0], std::string(40, 'B'));
  EXPECT_EQ(v[4], "Y");
  EXPECT_EQ(v[8], "");
  auto out = setup_config_lines(v);
  EXPECT_EQ(out[1], "y");  // upper-cased only when the field is left
  EXPECT_EQ(out[5], native_separators("C:\\BBS\\"));
  EXPECT_EQ(out[6], "LOG");
  EXPECT_EQ(out[7], "");
  EXPECT_EQ(out[13], "");
}

TEST(SetupFields, WritingTrimsAndCompletesTheValues) {
  SetupValues v{};
  v[0] = "  Sun-Bay BBS   ";
  v[4] = "n";
  v[13] = " comment ";
  auto lines = setup_config_lines(v);
  EXPECT_EQ(lines[2], "Sun-Bay BBS");
  EXPECT_EQ(lines[5], std::string(1, path_separator()));  // an empty directory: the separator alone
  EXPECT_EQ(lines[6], "NOLOG");
  EXPECT_EQ(lines[10], "comment");
  v[4] = "Y";
  v[7] = "D:\\DOORS\\";
  lines = setup_config_lines(v);
  EXPECT_EQ(lines[6], "LOG");
  EXPECT_EQ(lines[5], "D:\\DOORS\\");
  // A directory ends in the separator its path uses, else this system's.
  for (const auto& [typed, written] : std::vector<std::pair<std::string, std::string>>{
           {"D:\\DOORS", "D:\\DOORS\\"}, {"/srv/bbs/node1", "/srv/bbs/node1/"},
           {"/srv/bbs/node1/", "/srv/bbs/node1/"}, {"nodes", std::string("nodes") + path_separator()}}) {
    v[7] = typed;
    EXPECT_EQ(setup_config_lines(v)[5], written) << typed;
  }
}

TEST(Setup, NewFileTypedFieldByFieldIsWrittenByteForByte) {
  SetupRun r;
  r.console.hold_until_waited = 3;  // the "not found" pause flushes typed-ahead keys
  keys(r.console,
       "<U>Dedicated to testers<N>"  // Up on field 1 goes to 14, Down on 14 back to 1
       "Sun-Bay BBS<CR>Dale Porter<CR>y<CR>&h3f8/4<CR>y<CR>"
       "2<CR>"                       // Wildcat, CALLINFO.BBS
       "<DEL*12>3<CR>"               // drop-file number 3 replaces it
       "c:\\bbs\\node1<CR>"
       "c:\\bbs\\bull99.asc<CR>");   // the ANSI field starts after the prefilled "."
  const size_t ans_key = r.console.keys.size();
  keys(r.console, "ans<CR>40<CR>2<CR>25<CR><ESC>Y");
  bool saw_help = false, saw_not_found = false, saw_prefill = false;
  r.console.while_held = [&] {
    saw_not_found = test::cells(r.s.screen, 18, 17, 46) == "Configuration File Not Found, Editing New File";
  };
  r.console.before_key[0] = [&] {
    saw_help = test::cells(r.s.screen, 16, 19, 45) == "Enter the name of your Bulletin Board System.";
  };
  // Before "a" of "ans": field 10 shows the prefill with the cursor after it.
  r.console.before_key[ans_key] = [&] {
    saw_prefill = test::cells(r.s.screen, 8, 32, 14) == "C:\\BBS\\BULL99." && r.s.screen.col() == 46 &&
                  r.s.screen.cell(8, 32).attr == 0x70;
  };

  run_setup(r.s);

  EXPECT_TRUE(saw_not_found);
  EXPECT_TRUE(saw_help);
  EXPECT_TRUE(saw_prefill);
  EXPECT_TRUE(r.console.keys.empty());
  EXPECT_EQ(r.t.dir.read("RATLBONE.CFG"),
            crlf({"&H3F8/4", "Y", "Sun-Bay BBS", "Dale Porter", "SFDOORS.DAT", "C:\\BBS\\NODE1\\", "LOG",
                  "C:\\BBS\\BULL99.ASC", "C:\\BBS\\BULL99.ANS", "Wildcat", "Dedicated to testers", "40",
                  "2", "25"}));
  EXPECT_EQ(r.s.screen.row_text(1).substr(0, 8), "  ===---");
  EXPECT_EQ(r.s.screen.row_text(2).substr(0, 16), "    NOTE! NOTE! ");
  EXPECT_EQ(r.s.screen.row_text(8).substr(0, 56), "       for each node, or rename it and run setup again. ");
}

TEST(Setup, AFileNamedOnTheCommandTailIsReadAndWritten) {
  SetupRun r;
  r.s.command_tail = "SETUP node2.cfg";
  r.s.d.local_mode = 0;  // as when the loader comes here first: still nothing goes to a caller
  std::vector<std::string> node2 = kExisting;
  node2[10] = std::string(60, 'c');  // longer than the comment field
  r.t.dir.write("NODE2.CFG", crlf(node2));
  r.t.dir.write("RATLBONE.CFG", "untouched");
  keys(r.console, "Owl Roost<ESC>Y");
  bool form_shown = false;
  r.console.before_key[0] = [&] {
    const Screen& sc = r.s.screen;
    form_shown = test::cells(sc, 3, 21, 11) == "Ann Example" && sc.cell(3, 21).attr == 0x50 &&
                 sc.cell(3, 60).attr == 0x50 && test::cells(sc, 5, 30, 15) == "Synchronet     " &&
                 test::cells(sc, 2, 21, 13) == "Night Owl BBS" && sc.cell(2, 21).attr == 0x70;
  };

  run_setup(r.s);

  EXPECT_TRUE(form_shown);
  node2[2] = "Owl Roost";  // the comment the sysop left alone keeps its 60 characters
  EXPECT_EQ(r.t.dir.read("NODE2.CFG"), crlf(node2));
  EXPECT_EQ(r.t.dir.read("RATLBONE.CFG"), "untouched");
  EXPECT_TRUE(r.t.link.sent.empty());
}

// A hand-edited file: what the sysop passes over is written back as it was
// read (a bulletin path longer than its field, a log word in lower case, a
// directory without its backslash, a BBS number); what the sysop types into
// takes the field's width and rules.
TEST(Setup, ValuesTheSysopDidNotEditAreWrittenBackAsRead) {
  SetupRun r;
  std::vector<std::string> file = kExisting;
  file[7] = "/srv/bbs/bulletins/rattle-bones/SCORES-" + std::string(20, 'X') + ".ASC";
  file[6] = " log ";
  file[5] = "c:\\bbs";
  file[9] = "12";
  file[10] = std::string(55, 'c');
  r.t.dir.write("RATLBONE.CFG", crlf(file));
  // Through every field to the comment, which is typed over.
  keys(r.console, "<N><N><N><N><N><N><N><N><N><N><N><N><N>Kept<ESC>Y");

  run_setup(r.s);

  std::vector<std::string> expected = file;
  expected[10] = "Kept";
  EXPECT_EQ(r.t.dir.read("RATLBONE.CFG"), crlf(expected));

  // A long value typed into is cut to its field as before.
  SetupRun again;
  again.t.dir.write("RATLBONE.CFG", crlf(file));
  keys(again.console, "<U><D><ESC>Y");  // the comment's first character deleted
  run_setup(again.s);
  expected[10] = std::string(49, 'c');
  EXPECT_EQ(again.t.dir.read("RATLBONE.CFG"), crlf(expected));
}

// A field another field's rule filled counts as edited, whether the sysop
// then passes over it, or saves before reaching it: its new value is
// written, not the line the file had.
TEST(Setup, FieldsFilledByAnotherFieldsRuleAreWrittenAsFilled) {
  const struct {
    const char* why;
    const char* keys;  // from field 1
    bool bulletin;     // the file has "X.ASC" and an empty ANSI line, else CHAIN.TXT
    std::vector<std::pair<size_t, std::string>> lines;  // index, expected line
  } cases[] = {
      {"the ANSI bulletin passed over", "<N><N><N><N><N><N><N><N><N><N><ESC>Y", true, {{8, "X."}}},
      {"saved at the ASCII bulletin", "<N><N><N><N><N><N><N><N><ESC>Y", true, {{8, "X."}}},
      {"down past it and back up over it", "<N><N><N><N><N><N><N><N><N><N><U><U><ESC>Y", true,
       {{8, "X."}}},
      {"the drop file and directory passed over", "<N><N><N><N><N>1<N><N><N><ESC>Y", false,
       {{9, "Wildcat"}, {4, "DOOR.SYS"}, {5, "C:\\WC30\\WCWORK\\NODE1\\"}}},
      {"saved at the BBS software", "<N><N><N><N><N>1<ESC>Y", false,
       {{9, "Wildcat"}, {4, "DOOR.SYS"}, {5, "C:\\WC30\\WCWORK\\NODE1\\"}}},
  };
  for (const auto& c : cases) {
    SetupRun r;
    std::vector<std::string> file = kExisting;
    if (c.bulletin) {
      file[7] = "X.ASC";
      file[8] = "";
    } else {
      file[4] = "CHAIN.TXT";  // so the drop file Wildcat brings shows
    }
    r.t.dir.write("RATLBONE.CFG", crlf(file));
    keys(r.console, c.keys);

    run_setup(r.s);

    std::vector<std::string> expected = file;
    for (const auto& [line, text] : c.lines) expected[line] = text;
    EXPECT_EQ(r.t.dir.read("RATLBONE.CFG"), crlf(expected)) << c.why;
  }
}

TEST(Setup, EscAtTheSavePromptGoesBackToTheSameFieldWithEverythingKept) {
  SetupRun r;
  r.t.dir.write("RATLBONE.CFG", crlf(kExisting));
  keys(r.console, "<N><N><N><N><N>X<ESC><ESC>Z<ESC>Y");  // field 6
  std::string prompt, legend;
  r.console.before_key[7] = [&] { prompt = test::cells(r.s.screen, 13, 18, 45); };
  r.console.before_key[8] = [&] {
    legend = test::cells(r.s.screen, 13, 18, 45);
    EXPECT_EQ(test::cells(r.s.screen, 15, 21, 41), "Select Number Of BBS Software Your Using:");
  };

  run_setup(r.s);

  EXPECT_EQ(prompt, "   Save configuration file [Y]es / [N]o ?    ");
  EXPECT_EQ(legend, "[\x18] Up   [\x19] Down   [DEL] Delete   [ESC] Quit");
  std::vector<std::string> expected = kExisting;
  expected[9] = "Z";
  EXPECT_EQ(r.t.dir.read("RATLBONE.CFG"), crlf(expected));
}

TEST(Setup, DecliningToSaveWritesNothing) {
  const struct {
    bool existing;
    const char* keys;
  } cases[] = {
      {true, "Changed<ESC>N"},
      {true, "Changed<ESC>x?n"},
      {false, "Changed<ESC>n"},
      {true, "Changed<ESC>"},  // the keys end at the prompt
      {false, "Changed"},      // the keys end inside a field
  };
  for (const auto& c : cases) {
    SetupRun r;
    if (c.existing) r.t.dir.write("RATLBONE.CFG", crlf(kExisting));
    r.console.hold_until_waited = c.existing ? 0 : 3;
    keys(r.console, c.keys);
    run_setup(r.s);
    if (c.existing) {
      EXPECT_EQ(r.t.dir.read("RATLBONE.CFG"), crlf(kExisting)) << c.keys;
    } else {
      EXPECT_FALSE(r.t.dir.exists("RATLBONE.CFG")) << c.keys;
    }
    EXPECT_EQ(r.s.screen.row_text(13), std::string(80, ' ')) << c.keys;  // the screen is cleared
  }
}

TEST(Setup, DropFileNumberSixWritesDoor32AndTheHelpListsIt) {
  SetupRun r;
  r.t.dir.write("RATLBONE.CFG", crlf(kExisting));
  keys(r.console, "<N><N><N><N><N><N><DEL*12>6<CR><ESC>Y");  // field 7
  std::string help;
  r.console.before_key[6] = [&] { help = r.s.screen.row_text(21); };

  run_setup(r.s);

  EXPECT_NE(help.find("[6] DOOR32.SYS"), std::string::npos) << help;
  std::vector<std::string> expected = kExisting;
  expected[4] = "DOOR32.SYS";
  EXPECT_EQ(r.t.dir.read("RATLBONE.CFG"), crlf(expected));
}

// What the help says to do: type the number. A number typed into a field
// that holds a value replaces it (typed over it, 6 gave 6OOR.SYS and 5 gave 50).
TEST(Setup, ANumberTypedIntoAFilledFieldReplacesIt) {
  SetupRun r;
  r.t.dir.write("RATLBONE.CFG", crlf(kExisting));
  keys(r.console, "<N><N><N><N><N>10<CR>6<CR><N><N><N>5<CR><ESC>Y");  // fields 6, 7, 11

  run_setup(r.s);

  std::vector<std::string> expected = kExisting;
  expected[9] = "WWIV";  // its CHAIN.TXT is then replaced by the 6
  expected[4] = "DOOR32.SYS";
  expected[11] = "5";
  EXPECT_EQ(r.t.dir.read("RATLBONE.CFG"), crlf(expected));
}

TEST(Setup, SavingALinkedConfigurationWritesTheSharedFileAndKeepsItsOwner) {
  namespace fs = std::filesystem;
  SetupRun r;
  // Every node links to one configuration, owned by the BBS's user.
  fs::create_directory("shared");
  r.t.dir.write("shared/RATLBONE.CFG", crlf(kExisting));
  ::chmod("shared/RATLBONE.CFG", 0640);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("shared/RATLBONE.CFG", 1234, 5678), 0);
  }
  fs::create_symlink("shared/RATLBONE.CFG", "RATLBONE.CFG");
  keys(r.console, "Early<ESC>Y");

  run_setup(r.s);

  EXPECT_TRUE(fs::is_symlink("RATLBONE.CFG"));
  std::vector<std::string> expected = kExisting;
  expected[2] = "Early";
  EXPECT_EQ(r.t.dir.read("shared/RATLBONE.CFG"), crlf(expected));
  struct stat st {};
  ASSERT_EQ(::stat("shared/RATLBONE.CFG", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
}

}  // namespace
}  // namespace rb
