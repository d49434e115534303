/*
 * Composes the what() text at construction, so what() itself only returns a stored string.
 */
#include "platform/errors.h"

namespace rb {

RuntimeError::RuntimeError(int code, std::string detail)
    : code_(code), detail_(std::move(detail)) {
  what_ = "run-time error " + std::to_string(code_);
  if (!detail_.empty()) what_ += ": " + detail_;
}

RuntimeError RuntimeError::on_file(int code, std::string file, std::string failure) {
  RuntimeError e(code, file + " " + failure);
  // Moved only now, after the detail text above has copied it.
  e.file_ = std::move(file);
  return e;
}

}  // namespace rb
