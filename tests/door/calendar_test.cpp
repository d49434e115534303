/*
 * Checks the date helpers on MM-DD-YYYY text and on plain month, day and year numbers. Input out
 * of range is covered too: the number helpers answer 0 there and the name helpers answer empty
 * text.
 */
#include "door/calendar.h"

#include <gtest/gtest.h>

namespace rb {
namespace {

TEST(Calendar, DateFieldsAndMonthLengths) {
  EXPECT_EQ(date_month("02-29-2024"), 2);
  EXPECT_EQ(date_day("02-29-2024"), 29);
  EXPECT_EQ(date_year("02-29-2024"), 2024);
  EXPECT_EQ(date_year("02-2"), 0);  // short text is safe
  EXPECT_EQ(date_month(""), 0);

  // 2000 divides by 400, so its February has 29 days; 1900 and 2100 divide by 100 but not by 400
  // and get 28.
  struct Case {
    const char* date;
    int days;
  } cases[] = {
      {"02-01-2000", 29}, {"02-10-2024", 29}, {"02-10-1900", 28}, {"02-10-2023", 28},
      {"02-10-2100", 28}, {"01-05-2023", 31}, {"04-05-2023", 30}, {"12-31-2023", 31},
      {"13-01-2023", 0},  {"00-01-2023", 0},  {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(days_in_month(c.date), c.days) << c.date;
}

TEST(Calendar, DayOrdinals) {
  struct Case {
    int day;
    const char* text;
  } cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"},
               {12, "12th"}, {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"},
               {24, "24th"}, {30, "30th"}, {31, "31st"}, {32, ""},     {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(day_ordinal(static_cast<int16_t>(c.day)), c.text) << c.day;

  // A day of 0 is filled from the date, so 22 is written back. A day already set wins: 3 gives
  // "3rd" although the date says 22.
  int16_t day = 0;
  EXPECT_EQ(day_ordinal("03-22-2025", day), "22nd");
  EXPECT_EQ(day, 22);  // handed back
  day = 3;
  EXPECT_EQ(day_ordinal("03-22-2025", day), "3rd");
  EXPECT_EQ(day, 3);
}

TEST(Calendar, MonthNames) {
  EXPECT_EQ(month_name(int16_t{1}), "January");
  EXPECT_EQ(month_name(int16_t{9}), "September");
  EXPECT_EQ(month_name(int16_t{12}), "December");
  EXPECT_EQ(month_name(int16_t{13}), "");
  EXPECT_EQ(month_name(int16_t{-3}), "");
  int16_t month = 0;
  EXPECT_EQ(month_name("07-04-2025", month), "July");
  EXPECT_EQ(month, 7);
}

TEST(Calendar, FirstWeekdayFollowsTheGregorianRule) {
  struct Case {
    // Weekdays run from 0 for Sunday to 6 for Saturday. February 2024 starts on 4 and has 29 days,
    // so March starts on (4 + 29) % 7 = 5.
    int month, year, weekday;
  } cases[] = {
      {1, 2023, 0},  // Sunday
      {2, 2024, 4},  // Thursday
      {3, 2024, 5},  // Friday (after a leap day)
      {3, 2023, 3},  // Wednesday
      {1, 2000, 6},  // Saturday
      {3, 2000, 3},  // Wednesday
      {3, 1900, 4},  // Thursday (1900 had no leap day)
      {12, 2026, 2}, // Tuesday
      {9, 1752, 5},  // proleptic Gregorian
  };
  for (const auto& c : cases) EXPECT_EQ(first_weekday(c.month, c.year), c.weekday) << c.month << "/" << c.year;
  // A month out of range gives 0, which is also Sunday, so the result alone does not tell the two
  // apart.
  EXPECT_EQ(first_weekday(0, 2024), 0);
  EXPECT_EQ(first_weekday(13, 2024), 0);
}

}  // namespace
}  // namespace rb
