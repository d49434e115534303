#pragma once
// Run-time errors carry the door's numeric error codes. The file and link
// layers raise them; the door's error handler decides between a retry, an
// error screen and the error report.
#include <exception>
#include <string>

namespace rb {

enum ErrorCode : int {
  kIllegalCall = 5,
  kOutOfRange = 9,
  kFileNotFound = 53,
  kDeviceIO = 57,
  kReadPastEnd = 62,
  kBadFileName = 64,
  kPermissionDenied = 70,  // a sharing or lock violation
  kPathNotFound = 76,
  kDoorError = 255,        // the door's own conditions (unknown drop file, no FOSSIL)
};

class RuntimeError : public std::exception {
 public:
  explicit RuntimeError(int code, std::string detail = {});
  // A file that could not be read or written: its name and what failed
  // ("could not be written: No space left on device").
  static RuntimeError on_file(int code, std::string file, std::string failure);
  int code() const { return code_; }
  const std::string& detail() const { return detail_; }
  // The file the error is about; empty for errors of no one file.
  const std::string& file() const { return file_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int code_;
  std::string detail_;
  std::string file_;
  std::string what_;
};

}  // namespace rb
