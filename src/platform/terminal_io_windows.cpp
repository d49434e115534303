// The sysop's terminal on Windows: the console, its output in
// virtual-terminal mode with UTF-8 (so the renderer's ANSI frames draw as
// they do in an xterm), its key events turned into the sequences an xterm
// sends for the same keys (F1 ESC O P, F10 ESC [ 21~, Alt-K ESC k, the
// arrows ESC [ A..D), which the key decoder already knows. Without a console
// (pipes, as scripted runs use) the bytes pass as they are; a keyboard on a
// pipe or a file is read as a stream (StreamLine), so the console's waits
// wait on its event.
#include <windows.h>

#include <io.h>

#include <memory>
#include <string>

#include "platform/console_keys_windows.h"
#include "platform/stream_line_windows.h"
#include "platform/terminal_io.h"

namespace rb {

namespace {

HANDLE handle_for(int fd) {
  if (fd < 0) return INVALID_HANDLE_VALUE;
  if (fd == 0) return GetStdHandle(STD_INPUT_HANDLE);
  if (fd == 1) return GetStdHandle(STD_OUTPUT_HANDLE);
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

int fd_of(HANDLE h) {
  return h == INVALID_HANDLE_VALUE || h == nullptr ? -1 : static_cast<int>(reinterpret_cast<intptr_t>(h));
}

HANDLE as_handle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

}  // namespace

struct TerminalIo::Saved {
  bool console_in = false, console_out = false;
  DWORD in_mode = 0, out_mode = 0;
  UINT out_cp = 0;
  // Keys on a pipe or a file: read by its own thread, waited for by its
  // event, whose number then stands in the place of the input's.
  std::unique_ptr<StreamLine> keys;
};

TerminalIo::TerminalIo(int in_fd, int out_fd)
    : in_fd_(fd_of(handle_for(in_fd))), out_fd_(fd_of(handle_for(out_fd))), saved_(new Saved) {
  DWORD mode = 0;
  if (in_fd_ >= 0 && GetConsoleMode(as_handle(in_fd_), &mode)) {
    saved_->console_in = true;
    saved_->in_mode = mode;
    // Every key comes through as typed: no echo, no line editing, and ^C is
    // a key rather than an interrupt.
    SetConsoleMode(as_handle(in_fd_), mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                                   ENABLE_PROCESSED_INPUT | ENABLE_MOUSE_INPUT));
  } else if (in_fd_ >= 0 && StreamLine::usable(as_handle(in_fd_))) {
    saved_->keys = std::make_unique<StreamLine>(as_handle(in_fd_));
    in_fd_ = fd_of(saved_->keys->event());
  }
  if (out_fd_ >= 0 && GetConsoleMode(as_handle(out_fd_), &mode)) {
    saved_->console_out = true;
    saved_->out_mode = mode;
    saved_->out_cp = GetConsoleOutputCP();
    SetConsoleMode(as_handle(out_fd_), mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                           DISABLE_NEWLINE_AUTO_RETURN);
    SetConsoleOutputCP(CP_UTF8);
  }
}

TerminalIo::~TerminalIo() {
  restore_mode();
  delete saved_;
}

void TerminalIo::restore_mode() {
  if (saved_->console_in) SetConsoleMode(as_handle(in_fd_), saved_->in_mode);
  if (saved_->console_out) {
    SetConsoleMode(as_handle(out_fd_), saved_->out_mode);
    SetConsoleOutputCP(saved_->out_cp);
  }
  saved_->console_in = saved_->console_out = false;
}

TerminalIo::Read TerminalIo::read_some(std::string& out) {
  if (in_fd_ < 0) return Read::Ended;
  const HANDLE in = as_handle(in_fd_);
  const size_t before = out.size();
  if (saved_->console_in) {
    for (;;) {
      DWORD waiting = 0;
      if (!GetNumberOfConsoleInputEvents(in, &waiting)) return Read::Ended;
      if (waiting == 0) break;
      INPUT_RECORD records[64];
      DWORD got = 0;
      if (!ReadConsoleInputW(in, records, 64, &got)) return Read::Ended;
      for (DWORD i = 0; i < got; ++i)
        if (records[i].EventType == KEY_EVENT) out += key_event_bytes(records[i].Event.KeyEvent);
    }
    return out.size() > before ? Read::Data : Read::Nothing;
  }
  // A pipe or a file: what its reader has taken in, and its end once the
  // writer has gone and everything before it is read.
  if (!saved_->keys) return Read::Ended;
  saved_->keys->take(out);
  if (out.size() > before) return Read::Data;
  return saved_->keys->ended() ? Read::Ended : Read::Nothing;
}

TerminalIo::Write TerminalIo::write_all(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!WriteFile(as_handle(out_fd_), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) ||
        n == 0)
      return Write::Gone;
    done += n;
  }
  return Write::Done;
}

std::optional<ConsoleSize> TerminalIo::size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!saved_->console_out || !GetConsoleScreenBufferInfo(as_handle(out_fd_), &info)) return std::nullopt;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int cols = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows <= 0 || cols <= 0) return std::nullopt;
  return ConsoleSize{rows, cols};
}

double TerminalIo::now() {
  LARGE_INTEGER f{}, n{};
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&n);
  return static_cast<double>(n.QuadPart) / static_cast<double>(f.QuadPart);
}

// A second console by name has no Windows form: the door's console is its
// own window.
int TerminalIo::open_device(const char*) { return -1; }

}  // namespace rb
