#pragma once
// Calendar helpers over the system date text mm-dd-yyyy.
#include <cstdint>
#include <string>
#include <string_view>

namespace rb {

int16_t date_month(std::string_view date);
int16_t date_day(std::string_view date);
int16_t date_year(std::string_view date);

int16_t days_in_month(std::string_view date);
int16_t days_in_month(int month, int year);
bool leap_year(int year);
// Day with its English ordinal ending; 0 means (and hands back) today's day.
std::string day_ordinal(std::string_view date, int16_t& day);
std::string day_ordinal(int16_t day);
// "January".."December"; 0 means (and hands back) the current month.
std::string month_name(std::string_view date, int16_t& month);
std::string month_name(int16_t month);
// Weekday of the 1st of the month: 0 Sunday .. 6 Saturday.
int16_t first_weekday(int month, int year);

}  // namespace rb
