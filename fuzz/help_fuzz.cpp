// The help pages and the title picture from files of any content, paged by a
// caller who types anything and hangs up when the keys run out.
//
// Input: byte 0 chooses the display (bit 0: monochrome caller, bit 2:
// multi-node); bytes 1-2 (little endian) are how many of the last bytes are
// the caller's keys; the rest is the file, written as RATLBONE.HPS and as the
// title picture. (Local keys typed ahead are dropped by the door's input, so
// the keys come from the caller.)
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "door/screen_library.h"
#include "door/title_help.h"
#include "fuzz_session.h"
#include "platform/errors.h"

namespace {

// The files live in a private directory named through the base name, so the
// fuzzer's own paths, relative to where it was started, stay valid.
const std::string& base() {
  static const std::string b = [] {
    char tmpl[] = "/tmp/rbfuzz-help-XXXXXX";
    if (!mkdtemp(tmpl)) __builtin_trap();
    return std::string(tmpl) + "/RATLBONE";
  }();
  return b;
}

void write(const std::string& ext, std::string_view bytes) {
  std::ofstream f(base() + ext, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every screen the help and the session end ask for, empty but present.
void write_blank_library() {
  static bool done = false;
  if (done) return;
  std::string lib;
  for (int i = 0; i < 60; ++i) lib += rb::encode_index_entry(rb::ScreenIndexEntry{1, 0, "blank"});
  write(".SLB", lib);
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  write_blank_library();
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const uint8_t mode = data[0];
  const size_t key_count = std::min<size_t>(size - 3, data[1] | (data[2] << 8));
  const std::string_view file = in.substr(3, size - 3 - key_count);
  const std::string_view keys = in.substr(size - key_count);
  write(".HPS", file);
  write(".ANS", file);
  write(".ASC", file);

  rb::fuzz::FuzzSession f;
  rb::Session& run = f.s;
  run.d.base_name = base();
  run.d.ansi_mode = (mode & 1) ? 2 : 1;
  run.d.door_phase = 2;
  run.d.session_start = 12 * 3600;
  run.d.session_end = 13 * 3600;
  run.d.seconds_allowed = 3600;
  run.cfg.multi_node = (mode & 4) ? -1 : 0;
  run.d.local_mode = 0;
  run.d.port_open = -1;
  f.link.type(keys);
  f.link.drop_when_drained = true;
  try {
    rb::show_title_file(run);
    for (;;) rb::show_help(run, 14);  // until the caller hangs up
  } catch (const rb::SessionEnd&) {
  } catch (const rb::ProgramEnd&) {
  } catch (const rb::RuntimeError&) {
  }
  return 0;
}
