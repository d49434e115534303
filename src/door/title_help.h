#pragma once
// The optional title picture (RATLBONE.ANS / .ASC), the shutter wipe, the
// paged help text RATLBONE.HPS and the window scroll they use.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/session.h"

namespace rb {

void show_title_file(Session& s);
void show_help(Session& s, int16_t colour);
void shutter_wipe(Session& s);
void scroll_window(Session& s, int16_t top, int16_t left, int16_t bottom, int16_t right,
                   int16_t lines, int16_t attribute);
// Writes ANSI text (the title picture) into the local screen.
void ansi_to_screen(Screen& screen, std::string_view bytes);

// The longest title picture shown; the rest of a longer file is left out.
constexpr size_t kMaxTitleLength = 32767;

// The local console's ANSI interpreter: colours (SGR, bold as bright, blink
// as bright background), cursor moves and positions, clears of the window and
// of a line, saved cursor, CR, LF, BS and TAB. Other sequences are skipped.
// It keeps its state between calls, so a sequence may arrive in pieces.
// Positions count from the top of the text window and stay inside it.
class AnsiWriter {
 public:
  explicit AnsiWriter(Screen& screen);
  void feed(std::string_view bytes);

 private:
  void control(char final);
  void sgr();
  void apply_colours();
  int param(size_t k, int fallback) const;

  Screen& screen_;
  enum class State { Text, Escape, Csi } state_ = State::Text;
  std::string params_;
  int fg_ = 7, bg_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
  int saved_row_ = 1, saved_col_ = 1;
};

}  // namespace rb
