#include "door/calendar.h"
#include "platform/todo.h"
namespace rb {
int16_t date_month(std::string_view) { RB_TODO(); }
int16_t date_day(std::string_view) { RB_TODO(); }
int16_t date_year(std::string_view) { RB_TODO(); }
int16_t days_in_month(std::string_view) { RB_TODO(); }
int16_t days_in_month(int, int) { RB_TODO(); }
bool leap_year(int) { RB_TODO(); }
std::string day_ordinal(std::string_view, int16_t&) { RB_TODO(); }
std::string day_ordinal(int16_t) { RB_TODO(); }
std::string month_name(std::string_view, int16_t&) { RB_TODO(); }
std::string month_name(int16_t) { RB_TODO(); }
int16_t first_weekday(int, int) { RB_TODO(); }
}  // namespace rb
