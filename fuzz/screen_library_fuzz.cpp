// A screen library from arbitrary bytes: the index lookups and the screen
// interpreter with its codes and macros, drawn onto the local screen.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/screen_library.h"
#include "fuzz_session.h"
#include "platform/errors.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rb::fuzz::enter_scratch_dir();
  std::string lib(reinterpret_cast<const char*>(data), size);
  for (int n = 0; n <= 3; ++n) (void)rb::screen_text(lib, n);
  rb::write_file_atomic("RATLBONE.SLB", lib);
  rb::fuzz::FuzzSession f;
  f.s.cfg.bbs_name = "Fuzz BBS";
  f.s.cfg.bbs_type = "Linux";
  f.s.d.midnight_minutes = 20;
  for (int16_t n = 1; n <= 3; ++n) {
    try {
      rb::show_screen(f.s, n, n == 1);
    } catch (const rb::RuntimeError&) {
    } catch (const rb::ProgramEnd&) {
    }
  }
  return 0;
}
