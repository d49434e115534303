#pragma once
// --help, -h and --version, answered before a program does anything else:
// no configuration read, no file written, no terminal touched.
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace rb {

struct ProgramInfo {
  std::string_view name;     // "ratlbone"
  std::string_view version;  // "1.3"
  std::string_view help;     // the whole --help text
  // Options starting with "--" that the program takes itself (slbtool's
  // --mono ...); any other one is refused.
  std::vector<std::string_view> options;
};

// The exit status when an argument asks for help or the version (0, text on
// `out`) or is an unknown "--" option (2, one line on `err`); nothing when
// the program should run as usual.
std::optional<int> answer_info_options(int argc, const char* const* argv, const ProgramInfo& info,
                                       std::FILE* out = stdout, std::FILE* err = stderr);

// The door's own answers.
std::string_view door_version();
std::string_view door_help();

}  // namespace rb
