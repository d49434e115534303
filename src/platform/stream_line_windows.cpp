#include "platform/stream_line_windows.h"

#include <algorithm>

namespace rb {

namespace {
constexpr DWORD kReadChunk = 4096;
}

bool StreamLine::usable(HANDLE h) {
  DWORD flags = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetHandleInformation(h, &flags);
}

StreamLine::StreamLine(HANDLE h) : h_(h), ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  serial_ = GetCommState(h_, &dcb) != 0;
  if (serial_) {
    // A read comes back after a short quiet spell even with nothing read, so
    // the reader never holds a synchronous port for long against the
    // door's writes, and notices the carrier going.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = 100;
    SetCommTimeouts(h_, &t);
    DWORD status = 0;
    watch_carrier_ = GetCommModemStatus(h_, &status) && (status & MS_RLSD_ON);
  }
  thread_ = CreateThread(nullptr, 0, reader_main, this, 0, nullptr);
}

StreamLine::~StreamLine() {
  {
    std::lock_guard<std::mutex> l(m_);
    stop_ = true;
  }
  if (thread_) {
    // The handle is the BBS's and stays open; the reader is woken out of its
    // read instead. If it cannot be, it is left to end with the process.
    CancelSynchronousIo(thread_);
    if (WaitForSingleObject(thread_, 500) == WAIT_OBJECT_0) {
      CloseHandle(thread_);
      CloseHandle(ready_);
    }
  }
}

DWORD WINAPI StreamLine::reader_main(void* self) {
  static_cast<StreamLine*>(self)->read_loop();
  return 0;
}

void StreamLine::read_loop() {
  char buf[kReadChunk];
  for (;;) {
    DWORD n = 0;
    const BOOL ok = ReadFile(h_, buf, kReadChunk, &n, nullptr);
    bool gone = !ok || (n == 0 && !serial_);
    if (!gone && serial_ && watch_carrier_) {
      DWORD status = 0;
      gone = !GetCommModemStatus(h_, &status) || !(status & MS_RLSD_ON);
    }
    std::lock_guard<std::mutex> l(m_);
    if (stop_) return;
    if (n > 0) got_.append(buf, n);
    if (gone) end_ = true;
    if (!got_.empty() || end_) SetEvent(ready_);
    if (end_) return;
  }
}

bool StreamLine::take(std::string& out) {
  std::lock_guard<std::mutex> l(m_);
  out += got_;
  got_.clear();
  if (!end_) ResetEvent(ready_);
  return !end_;
}

bool StreamLine::ended() {
  std::lock_guard<std::mutex> l(m_);
  return end_ && got_.empty();
}

bool StreamLine::write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(h_, bytes.data(), want, &n, nullptr) || n == 0) {
      std::lock_guard<std::mutex> l(m_);
      end_ = true;
      SetEvent(ready_);
      return false;
    }
    bytes.remove_prefix(n);
  }
  return true;
}

}  // namespace rb
