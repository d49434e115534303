/*
 * Feeds keys to a LineEditor and checks the edited text, the key that ended editing, and what is
 * left on the screen. Most tests take their keys from a scripted console, which script() fills
 * before editing starts, so nothing waits for a person. The last test reads real descriptors
 * through FdConsole, where "no key yet" and "no more input" look alike. In both settings the end
 * of the input must come back as Esc, 27, or an editing loop would never finish.
 */
#include "platform/line_editor.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen.h"

namespace rb {
namespace {

// A key list written compactly: "<L>" Left, "<R>" Right, "<H>" Home, "<E>" End,
// "<I>" Ins, "<D>" Del, "<U>" Up, "<N>" Down, "<F1>" F1, "<AL>" Alt+Left,
// "<B>" Backspace; anything else is typed as it stands.
void script(ScriptedConsole& c, std::string_view keys) {
  // The second value is the scan code handed to press(). The editor returns such a key as 256 plus
  // the code: 'H' is 72, so Up gives 328, and 155 gives 411.
  static const std::pair<std::string_view, char> kNames[] = {
      {"<L>", 'K'}, {"<R>", 'M'}, {"<H>", 'G'}, {"<E>", 'O'}, {"<I>", 'R'},
      {"<D>", 'S'}, {"<U>", 'H'}, {"<N>", 'P'}, {"<F1>", ';'}, {"<AL>", static_cast<char>(155)}};
  while (!keys.empty()) {
    bool named = false;
    for (auto [name, scan] : kNames) {
      if (keys.starts_with(name)) {
        c.press(scan);
        keys.remove_prefix(name.size());
        named = true;
        break;
      }
    }
    if (named) continue;
    // Backspace is an ordinary character, not an extended key, so it is typed rather than pressed
    // and stands outside the table.
    if (keys.starts_with("<B>")) {
      c.type("\b");
      keys.remove_prefix(3);
      continue;
    }
    // A "<" that begins none of the names ends up here and is typed as itself.
    c.type(keys.substr(0, 1));
    keys.remove_prefix(1);
  }
}

struct EditCase {
  const char* what;
  std::string start;
  // Counted from 0: in "C:\X." followed by blanks, 5 is the place just after the dot.
  int cursor;
  int options;
  std::string keys;
  std::string text;
  // Ordinary keys end with their own code, 13 for Enter and 27 for Esc; extended ones with 256
  // plus the scan code.
  int key;
};

class LineEditorCases : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorCases, EditsInPlaceAndReturnsTheEndingKey) {
  const EditCase& c = GetParam();
  Screen screen;
  ScriptedConsole console;
  FakeClock clock;
  LineEditor ed(screen, console, clock);
  script(console, c.keys);
  std::string text = c.start;
  // Must come before edit_field, which uses this cursor for one edit.
  ed.set_edit_cursor(c.cursor);
  const int key = ed.edit_field(text, 5, 10, 0x70, c.options);
  EXPECT_EQ(text, c.text) << c.what;
  EXPECT_EQ(key, c.key) << c.what;
  // The string's length is the field's width. Deleting fills up with blanks and inserting drops
  // the last character, so the length never changes.
  EXPECT_EQ(text.size(), c.start.size()) << c.what;
}

constexpr int kExt = edit_option::kReturnOnExtended;
// With kTypeReplaces the first accepted character clears the field: "40" and then 5 gives "5 ". A
// refused character does not use up that chance, while a cursor or deleting key does.
constexpr int kAnew = kExt | edit_option::kTypeReplaces;

// Inserting, traced: in "abcde" Right moves to offset 1, X makes "aXbcd" and Y "aXYbc". End goes
// behind the last character that is not blank; in the full field "abc" that is offset 3, where x
// has no room, and after Left y overwrites c, giving "aby". Scripts without an ending key finish
// with 27 and keep their edits.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorCases,
    ::testing::Values(
        EditCase{"typing overwrites from the start", "abcdef", 0, kExt, "XY\r", "XYcdef", 13},
        EditCase{"typing at the end of a full field does nothing", "ab", 0, kExt, "xyz\r", "xy", 13},
        EditCase{"Ins inserts and drops the last character", "abcde", 0, kExt, "<R><I>XY\r", "aXYbc", 13},
        EditCase{"Ins again goes back to overwriting", "abcde", 0, kExt, "<I>X<I>Y\r", "XYbcd", 13},
        EditCase{"Home and End", "ab   ", 0, kExt, "<E>c<H>Z\x1b", "Zbc  ", 27},
        EditCase{"End on a full field goes past the last character", "abc", 0, kExt, "<E>x<L>y\r", "aby", 13},
        EditCase{"Left stops at the start, Right at the end", "abc", 0, kExt, "<L><L>x<R><R><R><R><L>y\r",
                 "xby", 13},
        EditCase{"Backspace takes the character before the cursor", "abcd", 0, kExt, "<R><R><B>\r", "acd ", 13},
        EditCase{"Backspace at the start does nothing", "abcd", 0, kExt, "<B>\r", "abcd", 13},
        EditCase{"Del takes the character under the cursor", "abcd", 0, kExt, "<R><D><D>\r", "ad  ", 13},
        EditCase{"the start cursor is honoured once", "C:\\X.   ", 5, kExt, "ANS\r", "C:\\X.ANS", 13},
        EditCase{"a start cursor beyond the field is the end", "ab", 9, kExt, "x<L>y\r", "ay", 13},
        EditCase{"digits only", "    ", 0, kExt | edit_option::kDigitsOnly, "1a-2 .3\r", "123 ", 13},
        EditCase{"letters forced to capitals", "     ", 0, kExt | edit_option::kUpperCase, "aB1z\xe4\r",
                 "AB1Z\xe4", 13},
        EditCase{"control keys do nothing", "ab", 0, kExt, "\t\x01x\r", "xb", 13},
        EditCase{"Up ends editing", "ab", 0, kExt, "x<U>", "xb", 328},
        EditCase{"Down ends editing", "ab", 0, kExt, "<N>", "ab", 336},
        EditCase{"Alt+Left ends editing", "ab", 0, kExt, "<AL>", "ab", 411},
        EditCase{"F1 ends editing as 256 + its scan code", "ab", 0, kExt, "<F1>", "ab", 256 + 59},
        EditCase{"without the option an unhandled extended key is ignored", "ab", 0, 0, "<U>x\r", "xb", 13},
        EditCase{"the end of the keys is Esc, edits kept", "ab", 0, kExt, "z", "zb", 27},
        EditCase{"an empty field returns its key", "", 0, kExt, "abc<N>", "", 336},
        EditCase{"typed anew: the first character replaces the field", "DOOR.SYS", 0, kAnew, "6\r",
                 "6       ", 13},
        EditCase{"typed anew: the rest is typed after it", "40", 0, kAnew, "5\r", "5 ", 13},
        EditCase{"typed anew: a cursor key first edits in place", "Test BBS", 0, kAnew, "<R>a\r",
                 "Tast BBS", 13},
        EditCase{"typed anew: Backspace or Del first edits in place", "abc", 0, kAnew, "<D>x\r", "xc ",
                 13},
        EditCase{"typed anew: a refused character leaves the field as it was", "40", 0,
                 kAnew | edit_option::kDigitsOnly, "x\x01", "40", 27},
        EditCase{"typed anew: after a refused character the first digit still replaces", "40", 0,
                 kAnew | edit_option::kDigitsOnly, "x7\r", "7 ", 13},
        EditCase{"typed anew: Enter alone keeps the value", "40", 0, kAnew, "\r", "40", 13},
        EditCase{"typed anew: not from a start cursor the form set", "C:\\X.   ", 5, kAnew, "ANS\r",
                 "C:\\X.ANS", 13}));

TEST(LineEditor, DrawsTheFieldInItsAttributeWithTheCursorInside) {
  Screen screen;
  // A mark in the first cell after the field, columns 10 to 13, shows whether drawing runs over
  // the edge.
  screen.set_cell(5, 14, Cell{'#', 0x07});
  ScriptedConsole console;
  FakeClock clock;
  LineEditor ed(screen, console, clock);
  console.type("hi");
  std::string text = "abcd";
  ed.edit_field(text, 5, 10, 0x70, kExt);
  for (int c = 10; c <= 13; ++c) EXPECT_EQ(screen.cell(5, c).attr, 0x70);
  // Columns count from 1 and the string from 0, so offset 9 is column 10.
  EXPECT_EQ(screen.row_text(5).substr(9, 5), "hicd#");  // nothing past the field
  EXPECT_EQ(screen.row(), 5);
  // Two characters typed from column 10 leave the cursor on 12.
  EXPECT_EQ(screen.col(), 12);
  EXPECT_TRUE(screen.cursor_visible());
}

TEST(LineEditor, ReadKeyGivesCodesAndEscOnceInputHasEnded) {
  Screen screen;
  ScriptedConsole console;
  FakeClock clock;
  LineEditor ed(screen, console, clock);
  console.type("a\r");
  console.press('H');
  console.press(static_cast<char>(157));
  EXPECT_EQ(ed.read_key(), 'a');
  EXPECT_EQ(ed.read_key(), 13);
  EXPECT_EQ(ed.read_key(), 328);
  EXPECT_EQ(ed.read_key(), 413);
  // Having read the last key is not yet the end; only the read that finds nothing more sets it.
  EXPECT_FALSE(ed.input_ended());
  EXPECT_EQ(ed.read_key(), 27);
  EXPECT_TRUE(ed.input_ended());
  EXPECT_EQ(ed.read_key(), 27);
}

// A keyboard on a real descriptor: bytes as keys, "" when nothing is there
// (also at the end of the input), like a terminal console on a pipe.
class FdConsole : public Console {
 public:
  // The descriptor stays the caller's to close. Without O_NONBLOCK, read_key() would stop in
  // read() on an empty pipe instead of returning "".
  explicit FdConsole(int fd) : fd_(fd) { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }
  void present(const Screen&) override {}
  std::string read_key() override {
    char c;
    // End of input (0) and nothing there yet (-1) both become "", so the editor cannot tell them
    // apart from this result alone.
    return ::read(fd_, &c, 1) == 1 ? std::string(1, c) : std::string();
  }
  bool key_waiting() override { return false; }
  int input_fd() const override { return fd_; }

 private:
  int fd_;
};

TEST(LineEditor, EndOfAPipeOrFileIsEscAndDoesNotHang) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "ok", 2), 2);
  // With the writing end closed, the reader meets the end of the input after "ok" instead of
  // waiting for more.
  close(p[1]);
  {
    Screen screen;
    FdConsole console(p[0]);
    SystemClock clock;
    LineEditor ed(screen, console, clock);
    std::string text = "    ";
    EXPECT_EQ(ed.edit_field(text, 1, 1, 0x70, kExt), 27);
    // Esc from the end of the input does not undo what was typed.
    EXPECT_EQ(text, "ok  ");
    EXPECT_TRUE(ed.input_ended());
  }
  close(p[0]);

  // A file at its end stays readable for ever without giving a byte.
  int null_fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(null_fd, 0);
  {
    Screen screen;
    FdConsole console(null_fd);
    SystemClock clock;
    LineEditor ed(screen, console, clock);
    EXPECT_EQ(ed.read_key(), 27);
  }
  close(null_fd);
}

}  // namespace
}  // namespace rb
