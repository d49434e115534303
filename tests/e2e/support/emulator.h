#pragma once
// A cross-built door (arm64 on an x86-64 machine) runs under its emulator:
// the build names it, and every program of the build is started through it.
// Programs of the machine itself (sh, socat, picocom) start as they are.
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

inline std::vector<std::string> target_command(const std::string& binary) {
  std::vector<std::string> argv;
#if defined(RB_EMULATOR) && defined(RB_BUILD_DIR)
  if (binary.starts_with(RB_BUILD_DIR "/")) {
    std::string_view words = RB_EMULATOR;
    while (!words.empty()) {
      const size_t end = words.find(' ');
      if (end != 0) argv.emplace_back(words.substr(0, end));
      if (end == std::string_view::npos) break;
      words.remove_prefix(end + 1);
    }
  }
#endif
  argv.push_back(binary);
  return argv;
}

// The same as one line for `sh -c`, each word in single quotes.
inline std::string target_command_line(const std::string& binary) {
  std::string line;
  for (const auto& w : target_command(binary)) line += (line.empty() ? "'" : " '") + w + "'";
  return line;
}

}  // namespace e2e
