/*
 * Edits a door configuration file as a full-screen form and writes it back, one text per line.
 * run_setup picks the file name from the command tail and runs SetupForm inside run_local_tool;
 * the form turns the lines into field values, lets the sysop move between fields, and saves only
 * on a yes. The free functions from setup_file_name on hold the rules for names, fields and lines
 * and touch no screen, while SetupForm handles keys and drawing. values_ and kept_ are the shared
 * state: the current texts, and the lines as read with a flag for each edited field, so an
 * untouched field goes back as it was read.
 */
#include "sysop/setup.h"

#include <algorithm>

#include "door/input.h"
#include "door/numbers.h"
#include "door/screen_library.h"
#include "platform/files.h"
#include "platform/line_editor.h"
#include "sysop/local_text.h"
#include "sysop/setup_form.h"

namespace rb {

namespace {

// Field 0 marks help shared by the two bulletin fields (9 and 10).
constexpr HelpLine kHelp[] = {
    {1, 16, 19, "Enter the name of your Bulletin Board System."},
    {1, 18, 27, "ie. Sun-Bay BBS"},
    {2, 16, 22, "Enter the name of the System Operator."},
    {2, 18, 32, "ie. Dale Porter"},
    {3, 15, 10, "This Door Game fully supports file sharing and record locking"},
    {3, 16, 10, "capabilities for Multi-Node Systems. Please enter 'Y' for yes"},
    {3, 17, 10, "or 'N' for no for Multi-Node Operation."},
    {4, 15, 8, "If your using COM 1, 2, 3 or 4 with standard settings then simply"},
    {4, 16, 8, "select 1, 2, 3, or 4, which in most cases will be correct."},
    {4, 18, 8, "If you are running a non standard COM PORT then enter Hex Address"},
    {4, 19, 8, "for port to use along with IRQ to use in this format."},
    {4, 20, 16, "( ie. &H3F8/4 ). This is the Hex Address / IRQ."},
    {4, 22, 8, "Use %WCPORTID% to read port from WCPORTID environment variable."},
    {5, 16, 9, "This door game can keep an independent activity log for it's use."},
    {5, 18, 17, "Enter 'Y' to keep log or 'N' to not keep a log."},
    {6, 15, 21, "Select Number Of BBS Software Your Using:"},
    {6, 17, 5, " [1] Wildcat 3+ [2] Wildcat 2+    [3] PCBoard  [4] GAP     [5] SpitFire"},
    {6, 18, 5, " [6] QuickBBS   [7] RemoteAccess  [8] RBBS     [9] T.A.G. [10] WWIV"},
    {6, 19, 5, "[11] Telegard  [12] Synchronet   [13] TriBBS  [14] VBBS   [15] Ultra"},
    {6, 20, 5, "[16] PowerBBS  [17] Powerboard   [18] Renegade"},
    {6, 22, 22, "If not listed then please type in name."},
    {7, 15, 4, "Below is a list of Drop Files that each BBS system creates. If you selected"},
    {7, 16, 4, "a listed BBS then the default filename in the box should be correct."},
    {7, 17, 4, "Otherwise you must use a converter to convert to one of these six formats."},
    {7, 18, 7, "[1] DOORS.SYS (Wildcat 3+, PCBoard, GAP, TAG, Telegard, Synchronet"},
    {7, 19, 7, "               TriBBS, VBBS, Ultra, PowerBBS, Powerboard, Renegrad)"},
    {7, 20, 7, "[2] CALLINFO.BBS (Wildcat 2.x)          [3] SFDOORS.DAT (Spitfire)"},
    {7, 21, 7, "[4] DORINFOx.DEF (QBBS, RA, RBBS)  [5] CHAIN.TST (WWIV)  [6] DOOR32.SYS"},
    {7, 22, 17, "Select File Type to use or use default if present:"},
    {8, 15, 11, "Enter Drive & Path where the Callers Info File is located."},
    {8, 16, 11, "This file would be one of the following files which your BBS"},
    {8, 17, 11, "Software creates when exiting to a Door:"},
    {8, 19, 11, "DOOR.SYS  CALLINFO.BBS  SFDOORS.DAT  DORINFOx.DEF  CHAIN.TXT"},
    {8, 21, 20, "ie. C:\\BBS\\     (DO NOT include filename)"},
    {8, 22, 8, "ie. C:\\BBS\\NODE%WCNODEID%\\ to use WCNODEID environment variable."},
    {0, 16, 12, "This game creates ANSI (Color) and ASCII (Mono) Bulletins."},
    {0, 18, 18, "Enter Drive, Path and Name for each bulletin."},
    {0, 19, 25, "ie. C:\\BBS\\BULLETIN\\BULL99.ASC"},
    {0, 20, 25, "ie. C:\\BBS\\BULLETIN\\BULL99.ANS"},
    {11, 16, 12, "Select number 1 to 99 for number of tries allowed each day."},
    {11, 18, 31, "Forty (40) Recommended"},
    {12, 16, 9, "Select number 1 to 31 for number of Extra Days allowed per day."},
    {12, 17, 12, "This option effects both Missed Days and Play Ahead Days."},
    {12, 19, 31, "Two (2) Recommended:"},
    {13, 16, 12, "Select number 1 to 31 for Start Day for Play Ahead Feature."},
    {13, 18, 11, "The day entered here is the day you want this feature enabled."},
    {13, 20, 18, "NOTE: Entering Thirty (31) will disable feature."},
    {14, 16, 27, "50 Character Comment Line"},
    {14, 18, 18, "This line is designed for a dedication comment."},
    {14, 20, 20, "i.e. This door dedicated by (User's name)"},
};

// What picking a number in field 6 fills in: the name for that field and the drop file for field
// 7.
struct BbsSoftware {
  const char* name;
  const char* drop_name;
};

// Indexed by the number typed less one, so the order must match the list in the help for field 6.
// Typing 10 reads entry 9, WWIV with CHAIN.TXT. leave_setup_field also has the upper limit 18
// written out, so a longer table needs a change there too.
constexpr BbsSoftware kBbsSoftware[18] = {
    {"Wildcat", "DOOR.SYS"},        {"Wildcat", "CALLINFO.BBS"},   {"PCBoard", "DOOR.SYS"},
    {"GAP", "DOOR.SYS"},            {"Spitfire", "SFDOORS.DAT"},   {"QuickBBS", "DORINFO1.DEF"},
    {"Remote Access", "DORINFO1.DEF"}, {"RBBS", "DORINFO1.DEF"},   {"T.A.G.", "DORINFO1.DEF"},
    {"WWIV", "CHAIN.TXT"},          {"Telegard", "DOOR.SYS"},      {"Synchronet", "DOOR.SYS"},
    {"TriBBS", "DOOR.SYS"},         {"VBBS", "DOOR.SYS"},          {"Ultra", "DOOR.SYS"},
    {"PowerBBS", "DOOR.SYS"},       {"Powerboard", "DOOR.SYS"},    {"Renegade", "DOOR.SYS"},
};

// The drop files by the numbers the help lists; 6 is the modern DOOR32.SYS.
constexpr const char* kDropFiles[6] = {"DOOR.SYS",     "CALLINFO.BBS", "SFDOORS.DAT",
                                       "DORINFO1.DEF", "CHAIN.TXT",    "DOOR32.SYS"};

constexpr const char* kRule =
    "  ===---===---===---===---===---===---===---===---===---===---===---===---===";

constexpr uint8_t kFieldAttr = 0x50;    // black on magenta
constexpr uint8_t kEditAttr = 0x70;     // black on light grey
constexpr uint8_t kPromptAttr = 0x5F;   // white on magenta
constexpr uint8_t kTextAttr = 0x07;     // light grey on black

// A directory ends in a separator: the one its path already uses, else this
// system's.
std::string with_end_separator(std::string text) {
  if (!text.empty() && (text.back() == '\\' || text.back() == '/')) return text;
  // One style of separator in the path decides: "C:\BBS" gets a backslash and "/bbs" a slash. A
  // path with both styles or neither takes path_separator().
  const bool dos = text.find('\\') != std::string::npos, unix = text.find('/') != std::string::npos;
  text += dos && !unix ? '\\' : unix && !dos ? '/' : path_separator();
  return text;
}

// Fields count from 1 and the array from 0. The result is a reference into v, so assigning to it
// changes the form's value; field must be in 1 to kSetupFieldCount, as nothing checks it here.
std::string& field_text(SetupValues& v, int field) { return v[static_cast<size_t>(field - 1)]; }
const SetupField& field_def(int field) { return kSetupFields[static_cast<size_t>(field - 1)]; }

// The form on the screen. One object serves one pass through run(), which loads the file, edits
// and perhaps saves.
class SetupForm {
 public:
  SetupForm(Session& s, std::string file_name)
      : s_(s), ed_(s.screen, s.console, s.clock), file_(std::move(file_name)) {}

  void run();

 private:
  // Save writes the file and ends the form, Quit ends it with nothing written, and Back returns to
  // the field being edited.
  enum class Prompt { Save, Quit, Back };

  // Leaving a field applies its rule. A field the sysop did not edit keeps
  // its value (its line is written back as read), except that the ASCII
  // bulletin still offers its prefix to an empty ANSI one.
  int leave_field(int field);
  void show_field(int field) {
    const SetupField& f = field_def(field);
    // Padded to the full width so that a shorter value also covers the end of a longer one drawn
    // before it.
    put_text(s_.screen, f.row, f.col, pad_right(field_text(values_, field), f.width), kFieldAttr);
  }
  // Blanks rows 15 to 22, columns 3 to 78. show_help only draws its own lines, so this must run
  // first or the last field's help would show through.
  void clear_help() {
    for (int row = 15; row <= 22; ++row) put_text(s_.screen, row, 3, std::string(76, ' '), 0x07);
    s_.screen.show_cursor(false);
  }
  void show_help(int field) {
    const int group = (field == 9 || field == 10) ? 0 : field;
    put_help(s_.screen, kHelp, group, kTextAttr);
  }
  Prompt save_prompt(int field);
  void save();

  Session& s_;
  LineEditor ed_;
  std::string file_;
  // Texts by field number less one. A field that has been visited may carry trailing blanks from
  // the padding in run(), so code that reads a value trims it first.
  SetupValues values_{};
  // The lines as read and the edited flags. setup_config_lines copies the old line for a field
  // whose flag is not set.
  SetupKept kept_;
};

int SetupForm::leave_field(int field) {
  const size_t at = static_cast<size_t>(field - 1);
  // Field 9 goes on even when unedited, because its rule may fill field 10.
  if (!kept_.edited[at] && field != 9) return -1;
  const SetupValues before = values_;
  const int cursor = leave_setup_field(values_, field);
  // A rule can change other fields: picking 2 in field 6 also puts CALLINFO.BBS in field 7. Such a
  // field must be flagged, or save would write its old line over the new value.
  for (size_t i = 0; i < values_.size(); ++i)
    if (i != at && values_[i] != before[i]) kept_.edited[i] = true;
  // Undoes the upper-casing of an unedited field 9, while a prefix its rule gave to field 10
  // stays.
  if (!kept_.edited[at]) values_[at] = before[at];
  return cursor;
}

void SetupForm::run() {
  show_screen(s_, 56, -1);
  if (file_exists(file_)) {
    kept_.lines = split_lines(read_file(file_));
    values_ = setup_values_from_lines(kept_.lines);
    for (int field = 1; field <= kSetupFieldCount; ++field) show_field(field);
  } else {
    kept_.edited.fill(true);  // nothing was read to keep
    put_text(s_.screen, 18, 17, "Configuration File Not Found, Editing New File", kTextAttr);
    door_wait(s_, 3, true);
  }

  int field = 1;
  for (;;) {
    clear_help();
    show_help(field);
    const SetupField& f = field_def(field);
    // A reference, so edit_field and the rules in leave_field work directly on values_.
    std::string& text = field_text(values_, field);
    text = pad_right(text, static_cast<size_t>(f.width));
    // Copied after the padding, so that the added blanks do not count as an edit when the text is
    // compared below.
    const std::string shown = text;
    const int key = ed_.edit_field(text, f.row, f.col, kEditAttr,
                                   edit_option::kReturnOnExtended | edit_option::kTypeReplaces);
    if (text != shown) kept_.edited[static_cast<size_t>(field - 1)] = true;
    // Any other key that ends the edit applies no rule, and the same field is offered again. Esc
    // does apply it, so the value is in its final form before the save question.
    if (key == edit_key::kEnter || key == edit_key::kEsc || key == edit_key::kUp ||
        key == edit_key::kDown) {
      const int cursor = leave_field(field);
      // Set for the next field edited. After Enter on field 9 that is field 10, where typing then
      // goes on behind the prefix just copied.
      if (cursor >= 0) ed_.set_edit_cursor(cursor);
    }
    // Drawn after the rule, which may have replaced the text, as when a 5 in field 7 becomes
    // CHAIN.TXT.
    show_field(field);

    if (key == edit_key::kEnter || key == edit_key::kDown) {
      // The last field wraps to 1, since kSetupFieldCount % kSetupFieldCount + 1 is 1.
      field = field % kSetupFieldCount + 1;
    } else if (key == edit_key::kUp) {
      field = field == 1 ? kSetupFieldCount : field - 1;
    } else if (key == edit_key::kEsc) {
      switch (save_prompt(field)) {
        case Prompt::Save:
          save();
          return;
        case Prompt::Quit:
          clear_screen(s_.screen);
          return;
        case Prompt::Back:
          break;
      }
    }
  }
}

// Asks over the key hints on row 13 and waits until a key gives an answer; other keys are ignored.
SetupForm::Prompt SetupForm::save_prompt(int field) {
  put_text(s_.screen, 13, 18, "   Save configuration file [Y]es / [N]o ?    ", kPromptAttr);
  clear_help();
  for (;;) {
    const int key = ed_.read_key();
    // Input that has ended cannot answer: nothing is written.
    if (ed_.input_ended()) return Prompt::Quit;
    if (key == 'Y' || key == 'y') return Prompt::Save;
    if (key == 'N' || key == 'n') return Prompt::Quit;
    if (key == edit_key::kEsc) {
      // Puts the key hints back. They are 45 cells wide, as the question is, so nothing of it is
      // left. The bytes 0x18 and 0x19 show as arrows, because put_text stores each byte as a cell
      // and not as a control code.
      put_text(s_.screen, 13, 18,
               "[\x18] Up   [\x19] Down   [DEL] Delete   [ESC] Quit", kPromptAttr);
      show_help(field);
      return Prompt::Back;
    }
  }
}

void SetupForm::save() {
  // The question's visible text is 41 cells long and its last four cells are blank already.
  put_text(s_.screen, 13, 18, std::string(41, ' '), kPromptAttr);
  const std::string note =
      "Writing " + file_ + " configuration file for " + s_.d.game_title + "...";
  // Centres the note: 60 characters start at column 10. From 80 characters on the sum falls below
  // 1, and put_text would drop the cells left of the screen, hence the lower limit.
  put_text(s_.screen, 18, std::max(1, 40 - static_cast<int>(note.size()) / 2), note, kTextAttr);

  // Written under a temporary name and renamed, so a failure leaves the old
  // file whole.
  write_file_atomic(file_, setup_config_bytes(values_, &kept_));

  put_text(s_.screen, 19, 26, "Configuration file written.", kTextAttr);
  door_wait(s_, 3, true);

  Screen& screen = s_.screen;
  clear_screen(screen);
  const char* lines[] = {
      kRule,
      "    NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE! NOTE!",
      kRule,
      "       The Configuration file just created is in standard ASCII format",
      "       and may be edited with any word processer or text editor.",
      "       If your running Multi-Node then copy the configuration file just",
      "       created to a new name and edit the 6th line (path to caller file)",
      "       for each node, or rename it and run setup again.",
      kRule,
  };
  int row = 1;
  std::string note_text;
  for (const char* line : lines) {
    put_text(screen, row++, 1, line, kTextAttr);
    // The same lines are gathered as plain text for leave_behind, so the screen and the text left
    // after the program agree.
    note_text += std::string(line) + "\n";
  }
  // The row under the last line, row 10 after the nine lines above.
  screen.move_to(row, 1);
  screen.show_cursor(true);
  // The note stays on the sysop's screen once SETUP has ended.
  s_.console.leave_behind(note_text);
}

}  // namespace

// Takes the file name from the command tail: " setup node2.cfg" gives "NODE2.CFG". The name comes
// out in capitals, but default_name is returned as it was passed.
std::string setup_file_name(std::string_view command_tail, std::string_view default_name) {
  std::string tail = upper(command_tail);
  if (size_t at = tail.find("SETUP"); at != std::string::npos) tail.replace(at, 5, "     ");
  std::string name = trim(tail);
  return name.empty() ? std::string(default_name) : name;
}

// Fills the form from the file's lines. A field's line number need not be its field number;
// f.line, counted from 1, says where it is. A file with too few lines leaves the remaining fields
// empty, except that field 5 becomes "N".
SetupValues setup_values_from_lines(const std::vector<std::string>& lines) {
  SetupValues v{};
  for (int field = 1; field <= kSetupFieldCount; ++field) {
    const SetupField& f = field_def(field);
    const size_t line = static_cast<size_t>(f.line - 1);
    std::string text = line < lines.size() ? trim(lines[line]) : std::string();
    if (field == 5) text = upper(text) == "LOG" ? "Y" : "N";
    // Paths read as this system writes them (".\\" is "./" on Linux); a line
    // left alone is still written back as it was read.
    if (field == 8 || field == 9 || field == 10) text = native_separators(text);
    // A hand-edited value longer than its field is cut to the field.
    if (text.size() > static_cast<size_t>(f.width)) text.resize(static_cast<size_t>(f.width));
    field_text(v, field) = text;
  }
  return v;
}

// Applies the rule for leaving a field and returns the cursor position for the next edit, or -1
// for none. It may write to fields other than the one left, which SetupForm::leave_field looks
// for.
int leave_setup_field(SetupValues& v, int field) {
  std::string& text = field_text(v, field);
  switch (field) {
    case 3: case 4: case 5: case 8: case 10:
      text = upper(text);
      break;
    case 6: {
      int n = int16_value(trim(text));
      // A number outside 1 to 18 leaves the text as typed, which is how the name of an unlisted
      // system is entered.
      if (n > 18) n = 0;
      if (n >= 1) {
        const BbsSoftware& b = kBbsSoftware[n - 1];
        text = b.name;
        field_text(v, 7) = b.drop_name;
        if (n == 1) field_text(v, 8) = "C:\\WC30\\WCWORK\\NODE1\\";
      }
      break;
    }
    case 7: {
      const std::string t = trim(text);
      // A single digit from 1 to 6 stands for a listed file, so 5 becomes CHAIN.TXT. Other text is
      // taken as a file name and only upper-cased. The trim matters, as the form pads the text to
      // its width.
      if (t.size() == 1 && t[0] >= '1' && t[0] <= '6') text = kDropFiles[t[0] - '1'];
      text = upper(text);
      break;
    }
    case 9: {
      text = upper(text);
      const size_t dot = text.find('.');
      std::string& ansi = field_text(v, 10);
      // "C:\BBS\BULL99.ASC" has its first dot at index 13, so an empty field 10 becomes
      // "C:\BBS\BULL99." and 14, the length of that prefix, is returned. A field 10 that already
      // holds text is left alone.
      if (dot != std::string::npos && trim(ansi).empty()) {
        ansi = text.substr(0, dot + 1);
        return static_cast<int>(dot + 1);
      }
      break;
    }
    default:
      break;
  }
  return -1;
}

// Builds the file's lines, each placed by its field's line number. Without kept, every line comes
// from the values.
std::array<std::string, kSetupFieldCount> setup_config_lines(const SetupValues& v, const SetupKept* kept) {
  std::array<std::string, kSetupFieldCount> lines;
  for (int field = 1; field <= kSetupFieldCount; ++field) {
    const size_t line = static_cast<size_t>(field_def(field).line - 1);
    // An unedited field gets its line exactly as read, including anything trimmed or cut for the
    // form. If the old file was too short to have the line, it is built from the value.
    if (kept && !kept->edited[static_cast<size_t>(field - 1)] && line < kept->lines.size()) {
      lines[line] = kept->lines[line];
      continue;
    }
    std::string text = trim(v[static_cast<size_t>(field - 1)]);
    if (field == 8) text = with_end_separator(text);
    // The reverse of the reading in setup_values_from_lines. Only a capital "Y" counts, which
    // holds because leave_setup_field upper-cases field 5.
    if (field == 5) text = text == "Y" ? "LOG" : "NOLOG";
    lines[static_cast<size_t>(field_def(field).line - 1)] = text;
  }
  return lines;
}

// Each line ends in CR LF, the last one too, and there are exactly kSetupFieldCount of them.
std::string setup_config_bytes(const SetupValues& v, const SetupKept* kept) {
  std::string out;
  for (const std::string& line : setup_config_lines(v, kept)) out += line + "\r\n";
  return out;
}

void run_setup(Session& s) {
  // SETUP may run before anything else has been decided (no configuration
  // yet): it is the sysop's tool, and nothing goes to a caller.
  run_local_tool(s, [&] {
    // Built inside the tool, so the configuration file is not read until run_local_tool has
    // accepted the console size.
    SetupForm form(s, setup_file_name(s.command_tail, s.file_name(".CFG")));
    form.run();
  });
}

}  // namespace rb
