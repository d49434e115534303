#include "platform/screen.h"

#include <gtest/gtest.h>

namespace rb {
namespace {

TEST(Screen, PrintWrapsAtColumn80AndScrollsTheWindowOnly) {
  Screen s;
  s.set_window(24, 25);
  s.move_to(24, 1);
  s.print("status");
  s.set_window(1, 23);
  s.move_to(23, 79);
  s.print("ab");  // fills columns 79-80 of the last window row: no scroll yet
  EXPECT_EQ(s.cell(23, 80).ch, 'b');
  s.print("c");   // wraps: the window scrolls, the status rows stay
  EXPECT_EQ(s.cell(23, 1).ch, 'c');
  EXPECT_EQ(s.cell(22, 80).ch, 'b');
  EXPECT_EQ(s.row_text(24).substr(0, 6), "status");
}

TEST(Screen, ControlCharacters) {
  Screen s;
  s.move_to(5, 10);
  s.print("ab\x1d\x1d" "c\a");
  EXPECT_EQ(s.cell(5, 10).ch, 'c');
  EXPECT_EQ(s.cell(5, 11).ch, 'b');
  EXPECT_EQ(s.bells(), 1);
}

TEST(Screen, RectangleScrollsFillWithTheGivenAttribute) {
  Screen s;
  s.move_to(1, 1);
  s.print("A");
  s.move_to(2, 1);
  s.print("B");
  s.scroll(1, 1, 3, 1, -1, 0x7C);
  EXPECT_EQ(s.cell(1, 1), (Cell{' ', 0x7C}));
  EXPECT_EQ(s.cell(2, 1).ch, 'A');
  EXPECT_EQ(s.cell(3, 1).ch, 'B');
  s.scroll(1, 1, 3, 1, 0, 0x07);
  EXPECT_EQ(s.cell(2, 1).ch, ' ');
}

}  // namespace
}  // namespace rb
