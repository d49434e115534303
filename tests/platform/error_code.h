#pragma once
// The door's error code an operation raises; 0 when it raises none.
#include <functional>

#include "platform/errors.h"

namespace rb::test {

inline int code_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace rb::test
