// The title picture's ANSI sequences interpreted onto the local screen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/title_help.h"
#include "platform/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rb::Screen screen;
  rb::ansi_to_screen(screen, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
