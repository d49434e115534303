#pragma once
// Reads a number the way the "C" locale does ("." the decimal point),
// whatever locale the environment gives the program.
namespace rb {

double strtod_c(const char* text);

}  // namespace rb
