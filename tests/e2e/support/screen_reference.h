#pragma once
// A small, independent model of what the door sends a caller: the colour
// sequences, positioned prints and screen-library walk, written from the rules
// of the output routines. Whole-process tests compare the door's real bytes
// with what this builds from the installation's own library file.
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "e2e/support/node_dir.h"

namespace e2e {

// The caller's colours as the door last set them, and the display mode.
struct CallerPen {
  int cur_fg = 7;
  int cur_bg = 0;
  int ansi_mode = 1;  // 1 colour, 2 monochrome
};

// The values screen macros stand for.
struct MacroValues {
  std::string game_title, version_text, copyright_text, base_name;
  std::string bbs_type, comment, bbs_name, sysop_name;
  int32_t midnight_minutes = 0;
  // The game's identity and the configuration's names.
  static MacroValues for_config(const ConfigLines& cfg);
};

// set_colour as the caller receives it.
std::string ref_set_colour(CallerPen& pen, int fg, int bg);
// door_print as the caller receives it (remote session).
std::string ref_print(CallerPen& pen, int row, int col, int fg, int bg, int line_mode, std::string text);
inline std::string ref_print_here(CallerPen& pen, int fg, int bg, std::string text) {
  return ref_print(pen, -1, -1, fg, bg, 0, std::move(text));
}

class ScreenLibrary {
 public:
  explicit ScreenLibrary(const std::string& path);
  // The stored text of screen n (empty when the entry is empty or missing).
  std::string text(int n) const;
  // The bytes show_screen(n, clear) sends.
  std::string show(CallerPen& pen, int n, bool clear, const MacroValues& m) const;
  // The longest line of screen n drawn alone on a blank 80 x 24 terminal,
  // without its surrounding blanks: something to wait for on a real screen.
  std::string signature(int n, const MacroValues& m) const;

 private:
  std::string file_;
};

// Bytes with ESC and other controls spelled out, for failure messages.
std::string visible(std::string_view bytes);
// Equal bytes, or a failure naming the first difference with context.
::testing::AssertionResult same_bytes(std::string_view expected, std::string_view actual);

}  // namespace e2e
