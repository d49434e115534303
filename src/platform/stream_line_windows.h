#pragma once
// A caller's line that is a plain stream HANDLE rather than a Winsock socket:
// an inherited serial port (DOOR32.SYS comm type 1), a pipe, or a socket a
// BBS passed down in a form whose child sees no socket (wine does this). It
// is read and written with ReadFile/WriteFile. A reader thread blocks in
// ReadFile and hands what comes to the door through a buffer and an event,
// so the door's waits block on the event and an idle node costs no CPU.
#include <windows.h>

#include <mutex>
#include <string>
#include <string_view>

namespace rb {

class StreamLine {
 public:
  // Whether `h` names an open handle at all.
  static bool usable(HANDLE h);

  explicit StreamLine(HANDLE h);
  ~StreamLine();
  StreamLine(const StreamLine&) = delete;
  StreamLine& operator=(const StreamLine&) = delete;

  // Moves what has arrived into `out`; false once the stream has ended and
  // nothing is left to take.
  bool take(std::string& out);
  // The end of the stream, a broken pipe or handle, or (on a serial port
  // whose device reports one) the carrier detect signal gone.
  bool ended();
  // Writes all of `bytes`; false when the line is gone.
  bool write(std::string_view bytes);
  // Set while something is there to take (or the line has ended).
  HANDLE event() const { return ready_; }

 private:
  static DWORD WINAPI reader_main(void* self);
  void read_loop();

  HANDLE h_;
  HANDLE ready_;
  HANDLE thread_ = nullptr;
  bool serial_ = false;
  bool watch_carrier_ = false;  // the device reported carrier detect at the start
  std::mutex m_;
  std::string got_;
  bool end_ = false;
  bool stop_ = false;
};

}  // namespace rb
