#pragma once
// The clocks' texts, shared by the system clocks and the fake one.
#include <string>

namespace rb::clock_text {

// Two digits: 07.
std::string two(int v);
// mm-dd-yyyy
std::string date_of(int year, int month, int day);
bool leap(int year);
int month_days(int month, int year);

}  // namespace rb::clock_text
