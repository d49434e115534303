#pragma once
// The SETUP form's fields and the rules applied to them, apart from the
// screen: which configuration line each field holds, what happens when a
// field is left, and the fourteen lines written.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace rb {

struct SetupField {
  int row, col, width;
  int line;  // configuration line, from 1
};

constexpr int kSetupFieldCount = 14;

// Fields 1 to 14 at index 0 to 13, in screen order.
constexpr std::array<SetupField, kSetupFieldCount> kSetupFields = {{
    {2, 21, 40, 3},   // BBS name
    {3, 21, 40, 4},   // sysop name
    {4, 21, 1, 2},    // multi-node Y/N
    {4, 38, 16, 1},   // port
    {4, 70, 1, 7},    // activity log Y/N
    {5, 30, 15, 10},  // BBS software
    {5, 62, 12, 5},   // drop-file name
    {6, 32, 40, 6},   // drop-file directory
    {7, 32, 40, 8},   // ASCII bulletin
    {8, 32, 40, 9},   // ANSI bulletin
    {9, 32, 2, 12},   // hands per day
    {9, 70, 2, 13},   // extra days
    {10, 34, 2, 14},  // play-ahead start day
    {11, 22, 50, 11}, // comment
}};

// Field texts, field 1 at index 0.
using SetupValues = std::array<std::string, kSetupFieldCount>;

// The file SETUP edits: the command tail upper-cased with its first "SETUP"
// blanked out and trimmed, or `default_name` when nothing is left.
std::string setup_file_name(std::string_view command_tail, std::string_view default_name);

// The form from the lines of an existing file: each line trimmed and cut to
// its field's width; a line the file does not have leaves its field empty.
// Field 5 shows "Y" for a log setting of LOG, else "N".
SetupValues setup_values_from_lines(const std::vector<std::string>& lines);

// Applies the rule of field `field` (1..14) as it is left. Returns the cursor
// position the next edit starts at (after the prefilled "." of the ANSI
// bulletin), or -1 when the next edit starts normally.
int leave_setup_field(SetupValues& v, int field);

// What an existing file said, for the fields the sysop leaves alone: the
// lines as read, and which fields were edited (typed into, or filled by
// another field's rule).
struct SetupKept {
  std::vector<std::string> lines;
  std::array<bool, kSetupFieldCount> edited{};  // field 1 at index 0
};

// The fourteen configuration lines from the form: every field trimmed, the
// drop-file directory ending in "\", the log as LOG or NOLOG. With `kept`,
// a field not edited is written back exactly as its line was read, so a
// hand-written value longer than its field survives a save that changed
// something else.
std::array<std::string, kSetupFieldCount> setup_config_lines(const SetupValues& v,
                                                             const SetupKept* kept = nullptr);
// The file's bytes: the fourteen lines, each ended by CR LF.
std::string setup_config_bytes(const SetupValues& v, const SetupKept* kept = nullptr);

}  // namespace rb
