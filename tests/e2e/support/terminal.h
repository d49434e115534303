#pragma once
// A real terminal emulator (libvterm) standing in for the caller's terminal
// or the sysop's console, so whole-process tests read what a person would see.
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace e2e {

// One cell as shown: its character (UTF-8) and its PC colours (0-15), the way
// the door names colours (0 black, 1 blue, 2 green, 3 cyan, 4 red ...).
struct TermCell {
  std::string ch = " ";
  int fg = 7;
  int bg = 0;
  bool bold = false;
  bool reverse = false;
};

class Terminal {
 public:
  // Cp437: the raw byte stream a BBS caller receives (code page 437 glyphs).
  // Utf8: what the local console draws (already UTF-8).
  enum class Input { Cp437, Utf8 };

  explicit Terminal(int rows = 25, int cols = 80, Input input = Input::Utf8);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void feed(std::string_view bytes);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Row r (1-based) as UTF-8, trailing blanks removed.
  std::string row_text(int r) const;
  // n cells from (r, c), 1-based, blanks kept.
  std::string text_at(int r, int c, int n) const;
  TermCell cell(int r, int c) const;
  // Cursor position, 1-based.
  int cursor_row() const;
  int cursor_col() const;
  bool contains(std::string_view text) const;
  // Every row joined by newlines (trailing blanks removed).
  std::string text() const;
  // The screen with row numbers and the cursor, for failure messages.
  std::string dump() const;
  // What the terminal answered (device status reports and the like).
  const std::string& answers() const { return answers_; }
  // The screen's text (as text()) just before it was last cleared or the
  // terminal went back to its first screen, blank screens skipped: what a
  // person last saw of the door's screen once the door has ended.
  const std::string& last_screen() const { return last_screen_; }

 private:
  static void on_output(const char* s, size_t len, void* user);
  void write(std::string_view bytes);
  void keep_last_screen();

  int rows_;
  int cols_;
  Input input_;
  VTerm* vt_ = nullptr;
  VTermState* state_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string answers_;
  std::string held_;
  std::string last_screen_;
};

// A caller's code page 437 stream as UTF-8: controls stay controls, the
// rest become their glyphs.
std::string cp437_to_utf8(std::string_view bytes);
// One code page 437 character as UTF-8 (254 is the dice pip, "■").
std::string cp437_char(unsigned char c);

}  // namespace e2e
