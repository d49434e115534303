// The configuration file's fourteen lines from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/config.h"
#include "platform/errors.h"
#include "platform/files.h"

// Puts the same lines through two readers on one GameConfig; a RuntimeError is an accepted
// refusal, any other exception a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto lines = rb::split_lines(text);
  rb::GameConfig cfg;
  try {
    rb::apply_config_lines(cfg, lines);
    std::string node;
    cfg.multi_node = -1;
    rb::substitute_environment(cfg, node);
  } catch (const rb::RuntimeError&) {
  }
  // A try of its own, so lines refused above still get here, with cfg as left.
  try {
    rb::apply_game_settings(cfg, lines);
  } catch (const rb::RuntimeError&) {
  }
  return 0;
}
