#include "door/calendar.h"

#include "door/numbers.h"

namespace rb {

namespace {

// A field of the date text by its 1-based character positions; a short text
// gives what is there (nothing = 0).
int16_t field(std::string_view date, size_t first, size_t count) {
  if (date.size() < first) return 0;
  return int16_value(date.substr(first - 1, count));
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

}  // namespace

int16_t date_month(std::string_view date) { return field(date, 1, 2); }
int16_t date_day(std::string_view date) { return field(date, 4, 2); }
int16_t date_year(std::string_view date) { return field(date, 7, 4); }

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int16_t days_in_month(int month, int year) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return leap_year(year) ? 29 : 28;
    default:
      return 0;
  }
}

int16_t days_in_month(std::string_view date) {
  return days_in_month(date_month(date), date_year(date));
}

std::string day_ordinal(int16_t day) {
  if (day < 1 || day > 31) return {};
  const char* suffix = "th";
  switch (day) {
    case 1: case 21: case 31: suffix = "st"; break;
    case 2: case 22: suffix = "nd"; break;
    case 3: case 23: suffix = "rd"; break;
    default: break;
  }
  return std::to_string(day) + suffix;
}

std::string day_ordinal(std::string_view date, int16_t& day) {
  if (day == 0) day = date_day(date);
  return day_ordinal(day);
}

std::string month_name(int16_t month) {
  if (month < 1 || month > 12) return {};
  return kMonths[month - 1];
}

std::string month_name(std::string_view date, int16_t& month) {
  if (month == 0) month = date_month(date);
  return month_name(month);
}

int16_t first_weekday(int month, int year) {
  if (month < 1 || month > 12) return 0;
  // Gregorian day of the week of the 1st, counting the leap day at the end of
  // the year before (January and February belong to the previous year here).
  static const int offset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  long long y = year - (month < 3 ? 1 : 0);
  long long w = (y + y / 4 - y / 100 + y / 400 + offset[month - 1] + 1) % 7;
  return static_cast<int16_t>(w < 0 ? w + 7 : w);
}

}  // namespace rb
