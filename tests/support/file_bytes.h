#pragma once
// A file's bytes read whole, and written whole in place of what it held.
#include <fstream>
#include <sstream>
#include <string>

namespace rbtest {

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void put(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

}  // namespace rbtest
