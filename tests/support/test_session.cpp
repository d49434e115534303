/*
 * Gives a test a temporary directory as its current one and a Session in local ANSI mode on fake
 * devices. TempDir moves in when built and back out when destroyed, while make_remote and
 * install_screen_library adjust a session already built. Flags are -1 for true and 0 for false.
 */
#include "support/test_session.h"
#include "game/table.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rb::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  old_cwd_ = fs::current_path().string();
  std::string tmpl = (fs::temp_directory_path() / "rbtest-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  fs::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Moves out before the removal; file system errors go to ec instead of being thrown from the
  // destructor.
  fs::current_path(old_cwd_, ec);
  fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream f(fs::path(path_) / name, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::string TempDir::read(const std::string& name) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream f(fs::path(path_) / name, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool TempDir::exists(const std::string& name) const { return fs::exists(fs::path(path_) / name); }

TestSession::TestSession() : s(console, link, clock, random) {
  set_identity(s);
  s.d.local_mode = -1;
  s.d.ansi_mode = 1;
}

void TestSession::make_remote() {
  s.d.local_mode = 0;
  s.d.port_open = -1;
  link.open = true;
}

void TestSession::install_screen_library() {
  fs::copy_file(fs::path(RB_ASSET_DIR) / "RATLBONE.SLB", fs::path(dir.path()) / "RATLBONE.SLB",
                fs::copy_options::overwrite_existing);
}

}  // namespace rb::test
