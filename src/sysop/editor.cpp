#include "sysop/editor.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "door/calendar.h"
#include "door/numbers.h"
#include "door/screen_library.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/line_editor.h"
#include "sysop/local_text.h"
#include "records/records.h"
#include "records/table_hold.h"
#include "sysop/record_form.h"

namespace rb {

namespace {

using namespace record_field;

constexpr uint8_t kListAttr = 0x07;    // light grey on black
constexpr uint8_t kBarAttr = 0x70;     // black on light grey
constexpr uint8_t kValueAttr = 0x0E;   // yellow on black
constexpr uint8_t kEditAttr = 0x70;
constexpr uint8_t kCaptionAttr = 0x0C; // light red on black
constexpr uint8_t kSavingAttr = 0x0F;  // white on black
constexpr uint8_t kRefusedAttr = 0x0C; // light red on black
constexpr int kListTop = 8, kListBottom = 17;
constexpr int kFieldCol = 34;
constexpr char kEsc = '\x1b';

constexpr HelpLine kHelp[] = {
    {1, 20, 12, "This is the name of the player. Be careful editing this."},
    {2, 19, 12, "This is the total Monthly Score. This can be any number"},
    {2, 20, 12, "ranging from 0 to 922,337,203,685,477. Do Not use commas."},
    {3, 19, 12, "This is TRUE or FALSE if player has played any hands on"},
    {3, 20, 12, "the selected day. Set this to FALSE if you are resetting"},
    {3, 21, 12, "a players day. Use SPACE BAR to toggle TRUE / FALSE."},
    {4, 19, 11, "This is the Individual Daily Scores. It defaults to the"},
    {4, 20, 11, "current day. If you are resetting a players day then set"},
    {4, 21, 11, "this value to zero. Also subtract total from Monthly Score."},
    {5, 19, 12, "This is the number of Hands Played for the current day."},
    {5, 20, 12, "When this equals the Hands Allowed parameter then the"},
    {5, 21, 12, "player has no remaining hands for the day."},
    {6, 19, 12, "This is the number of Hands Allowed for the current day."},
    {6, 20, 12, "This will equal the number of hands the Sysop has allowed"},
    {6, 21, 12, "per day plus any hands the player has won on this day."},
    {7, 19, 13, "This is the total days played in the current month. You"},
    {7, 20, 13, "should subtract one from this when resetting a day."},
    {8, 20, 12, "This is the total wins the user has for the current month."},
    {9, 19, 14, "This is number of free hands player has won for the"},
    {9, 20, 14, "current month."},
    {10, 19, 12, "This is the number of Extra Days the user has played for"},
    {10, 20, 12, "the current day. This works with the value set for extra"},
    {10, 21, 12, "days in the configuration file."},
    {11, 19, 13, "This is the date the player last played. If resetting"},
    {11, 20, 13, "a players day so they can play again then set the date"},
    {11, 21, 13, "back one day. This must be entered in this exact format."},
};

class Editor {
 public:
  explicit Editor(Session& s)
      : s_(s), ed_(s.screen, s.console, s.clock), data_(s.file_name(".DAT")) {}
  void run();

 private:
  int64_t count() {
    File f = File::open(data_, Access::ReadWrite, Share::Plain);
    return f.size() / static_cast<int64_t>(kPlayerRecordSize);
  }
  std::vector<std::string> read_names() {
    std::vector<std::string> names;
    File f = File::open(data_, Access::ReadWrite, Share::Plain);
    for (int64_t n = 1; n <= count_; ++n)
      names.push_back(f.read_at((n - 1) * static_cast<int64_t>(kPlayerRecordSize), 30));
    return names;
  }
  PlayerRecord read_record(int64_t n) {
    File f = File::open(data_, Access::ReadWrite, Share::Plain);
    return PlayerRecord::decode(
        f.read_at((n - 1) * static_cast<int64_t>(kPlayerRecordSize), kPlayerRecordSize));
  }
  void write_record(int64_t n, const PlayerRecord& rec) {
    File f = File::open(data_, Access::ReadWrite, Share::Plain);
    f.write_at((n - 1) * static_cast<int64_t>(kPlayerRecordSize), rec.encode());
  }

  void draw_list_line(int row, const std::string& name, uint8_t attr) {
    put_text(s_.screen, row, 25, " " + fixed_text(name, 30) + " ", attr);
  }
  // Returns false when the sysop leaves the editor.
  bool list();
  void edit_record(int64_t n);

  Session& s_;
  LineEditor ed_;
  std::string data_;
  int64_t count_ = 0;
};

void Editor::run() {
  count_ = count();
  if (count_ < 1) {
    clear_screen(s_.screen);
    s_.screen.print("No Records To Edit...");
    // The program ends here, with the message left on the sysop's screen
    // (the normal way out clears it).
    s_.console.leave_behind("No Records To Edit...\n");
    throw ProgramEnd{};
  }
  while (list()) {
  }
  clear_screen(s_.screen);
}

bool Editor::list() {
  const std::vector<std::string> names = read_names();
  local_screen(s_, 45, -1);
  const int shown = static_cast<int>(std::min<int64_t>(count_, kListBottom - kListTop + 1));
  for (int k = 0; k < shown; ++k) put_text(s_.screen, kListTop + k, 26, names[k], kListAttr);

  int64_t sel = 1;
  int bar = kListTop;
  for (;;) {
    draw_list_line(bar, names[static_cast<size_t>(sel - 1)], kBarAttr);
    s_.screen.show_cursor(false);
    const int key = ed_.read_key();
    if (key == edit_key::kUp || key == edit_key::kDown) {
      draw_list_line(bar, names[static_cast<size_t>(sel - 1)], kListAttr);
      if (key == edit_key::kUp && sel > 1) {
        --sel;
        if (bar > kListTop) --bar;
        else s_.screen.scroll(kListTop, 26, kListBottom, 56, -1, 0x7C);
      } else if (key == edit_key::kDown && sel < count_) {
        ++sel;
        if (bar < kListBottom) ++bar;
        else s_.screen.scroll(kListTop, 26, kListBottom, 56, 1, 0x7C);
      }
    } else if (key == edit_key::kEnter) {
      edit_record(sel);
      return true;
    } else if (key == edit_key::kEsc) {
      return false;
    }
  }
}

// The sysop's seat at the player's table, as a second node would take it:
// while EDIT has the record open the caller cannot play it, and a record in
// play on a node opens read-only, so each record has one writer.
bool take_seat(Session& s, TableHold& hold, std::string_view name) {
  try {
    return hold.try_take(s.file_name(".TBL"), trim(name));
  } catch (const RuntimeError& e) {
    // A file system without locks: no node can hold a seat either.
    if (e.code() == kDeviceIO) return true;
    throw;
  }
}

void Editor::edit_record(int64_t n) {
  TableHold seat;
  // The name is read again under the seat: the record read next is the one
  // its last session saved.
  const bool writable = take_seat(s_, seat, read_record(n).player_name);
  PlayerRecord rec = read_record(n);
  Screen& screen = s_.screen;
  local_screen(s_, 47, -1);
  if (!writable)
    put_text(screen, 17, 8, "Read only: this player is at the table on a node now. Esc returns.",
             kRefusedAttr);

  const std::string date = s_.clock.date_text();
  const int days = std::clamp<int>(days_in_month(date), 1, 31);
  const int16_t month = date_month(date);
  int day = std::clamp<int>(date_day(date), 1, days);

  const RecordForm initial = build_record_form(rec, days);
  RecordForm form = initial;

  auto show_value = [&](int field, uint8_t attr) {
    put_text(screen, record_field_def(field).row, kFieldCol, form.at(field, day), attr);
  };
  auto show_day = [&] {
    put_text(screen, 7, 49, month_name(month) + " " + day_ordinal(static_cast<int16_t>(day)) + "  ",
             kCaptionAttr);
    for (int f = kPlayed; f <= kHandsAllowed; ++f) show_value(f, kValueAttr);
  };
  auto show_help = [&](int field) {
    for (int row = 19; row <= 21; ++row) put_text(screen, row, 8, std::string(64, ' '), kListAttr);
    put_help(screen, kHelp, field, kListAttr);
  };

  show_day();
  for (int f = 1; f <= kCount; ++f) show_value(f, kValueAttr);

  int field = 1;
  bool refused = false;
  for (;;) {
    show_help(field);
    if (std::exchange(refused, false))
      put_text(screen, 21, 12, "Refused: the score can be at most 922,337,203,685,477.", kRefusedAttr);
    const RecordFieldDef& def = record_field_def(field);
    std::string& text = form.at(field, day);
    text = pad_right(text, static_cast<size_t>(def.width));
    int key;
    if (field == kPlayed) {
      show_value(field, kEditAttr);
      screen.show_cursor(false);
      key = ed_.read_key();
      if (key == ' ') text = pad_right(trim(text) == "TRUE" ? "FALSE" : "TRUE", 5);
    } else {
      key = ed_.edit_field(text, def.row, kFieldCol, kEditAttr,
                           def.options | edit_option::kReturnOnExtended |
                               edit_option::kTypeReplaces);
      // A score the fixed-point field cannot hold is refused: the help line
      // says why and the field is offered again with the text as typed.
      if (field == kMonthScore && trim(text) != trim(initial.at(field, day)) &&
          !month_score_acceptable(text) && !ed_.input_ended()) {
        screen.print("\x07");
        refused = true;
        continue;
      }
    }
    show_value(field, kValueAttr);

    if (key == edit_key::kEnter || key == edit_key::kDown) {
      field = field % kCount + 1;
    } else if (key == edit_key::kUp) {
      field = field == 1 ? kCount : field - 1;
    } else if (key == edit_key::kAltLeft || key == edit_key::kAltRight) {
      if (key == edit_key::kAltLeft) day = day == 1 ? days : day - 1;
      else day = day == days ? 1 : day + 1;
      show_day();
    } else if (key == edit_key::kEsc) {
      break;
    }
  }
  // Nothing of a record in play is written: the caller's save would undo it.
  if (!writable) return;

  local_screen(s_, 51, 0);
  for (;;) {
    const int key = ed_.read_key();
    // Input that has ended cannot answer: the record is left as it was.
    if (ed_.input_ended() || key == 'A' || key == 'a') return;
    if (key == edit_key::kEsc) break;
  }

  put_text(screen, 17, 8, std::string(64, ' '), kListAttr);
  put_text(screen, 17, 32, "Saving Changes...", kSavingAttr);
  // Shown before the write, not replaced by the list before it is ever drawn.
  s_.console.present(screen);
  apply_record_form(rec, initial, form, days);
  write_record(n, rec);
}

}  // namespace

void local_screen(Session& s, int16_t number, int16_t clear) {
  Screen& screen = s.screen;
  if (clear) clear_screen(screen);

  // The library is small: read whole, the screen is cut from it as the door
  // cuts it for show_screen, with the same checks on its index entry.
  const std::string library =
      File::open(s.file_name(".SLB"), Access::Read, s.cfg.multi_node ? Share::Shared : Share::Plain)
          .read_all();
  const std::optional<std::string> found = screen_text(library, number);
  if (!found) throw RuntimeError(kReadPastEnd);
  const std::string& text = *found;

  auto colour = [](char c) { return c == '0' ? 0 : static_cast<uint8_t>(c); };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != kEsc) {
      size_t end = text.find(kEsc, i);
      if (end == std::string::npos) end = text.size();
      screen.print(std::string_view(text).substr(i, end - i));
      i = end;
      continue;
    }
    const char code = i + 1 < text.size() ? text[i + 1] : '\0';
    if ((code == 'F' || code == 'B' || code == 'J') && i + 2 < text.size()) {
      const char arg = text[i + 2];
      if (code == 'F') screen.set_foreground(colour(arg));
      else if (code == 'B') screen.set_background(colour(arg));
      else screen.print(std::string(static_cast<uint8_t>(arg), ' '));
      i += 3;
    } else if (code == 'P' && i + 3 < text.size()) {
      const int r = static_cast<uint8_t>(text[i + 2]);
      const int c = static_cast<uint8_t>(text[i + 3]);
      if (r >= 1 && r <= Screen::kRows && c >= 1 && c <= Screen::kCols) screen.move_to(r, c);
      i += 4;
    } else if (code == 'F' || code == 'B' || code == 'J' || code == 'P') {
      break;  // a code cut off by the end of the text
    } else {
      i += 1;  // the ESC is dropped; what follows is printed
    }
  }
}

void run_editor(Session& s) {
  run_local_tool(s, [&] { Editor(s).run(); });
}

}  // namespace rb
