// The Windows forms of the files. Names take "\" or "/" and keep their drive
// letter (Windows names are already case-blind). Sharing modes are byte-range
// locks over the whole file (LockFileEx), which the system drops when the
// handle closes or the process ends, so a door that dies holds nothing.
// Replacements are written beside the target and moved over it in one step
// (MoveFileEx with MOVEFILE_REPLACE_EXISTING).
#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/errors.h"

namespace rb {

namespace {

// The whole file, however long it grows.
constexpr DWORD kWholeLow = 0xFFFFFFFF;
constexpr DWORD kWholeHigh = 0xFFFFFFFF;

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }
// Kernel handles fit in 32 bits on 64-bit Windows, so the int slot holds one.
int fd_of(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

DWORD attributes(const std::string& path) { return GetFileAttributesW(wide(path).c_str()); }

bool is_directory(const std::string& path) {
  const DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

[[noreturn]] void raise_io(DWORD err) {
  throw RuntimeError(kDeviceIO, "Windows error " + std::to_string(err));
}

// Turns the error of an open, create or delete into the door's code.
[[noreturn]] void raise_for(DWORD err, const std::string& path, bool creating) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      if (creating || !is_directory(parent_of(path))) throw RuntimeError(kPathNotFound, path);
      throw RuntimeError(kFileNotFound, path);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
      throw RuntimeError(kPathNotFound, path);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      throw RuntimeError(kBadFileName, path);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_WRITE_PROTECT:
      throw RuntimeError(kPermissionDenied, path);
    default:
      throw RuntimeError(kDeviceIO, path + ": Windows error " + std::to_string(err));
  }
}

void check_name(std::string_view dos_name) {
  if (dos_name.empty() || dos_name.find('\0') != std::string_view::npos)
    throw RuntimeError(kBadFileName, std::string(dos_name));
}

// Every open lets others open, write and delete as the POSIX form does: the
// byte-range locks alone decide who may use the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_handle(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileW(wide(path).c_str(), access, kShareAll, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A lock without waiting, on the whole file or on one byte; false when
// another handle holds one that conflicts.
bool take_lock(HANDLE h, bool exclusive, int64_t byte = -1) {
  OVERLAPPED at{};
  DWORD low = kWholeLow, high = kWholeHigh;
  if (byte >= 0) {
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(byte));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(byte) >> 32);
    low = 1;
    high = 0;
  }
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(h, flags, 0, low, high, &at)) return true;
  const DWORD err = GetLastError();
  if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return false;
  raise_io(err);
}

void write_all(HANDLE h, std::string_view bytes, OVERLAPPED* at) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &n, at)) raise_io(GetLastError());
    done += n;
    if (at) {
      const uint64_t next = (static_cast<uint64_t>(at->OffsetHigh) << 32 | at->Offset) + n;
      at->Offset = static_cast<DWORD>(next);
      at->OffsetHigh = static_cast<DWORD>(next >> 32);
    }
  }
}

OVERLAPPED at_offset(int64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  o.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return o;
}

}  // namespace

char path_separator() { return '\\'; }

std::string native_separators(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string resolve_path(std::string_view dos_name) {
  std::string name(dos_name);
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

bool file_exists(std::string_view dos_name) {
  if (dos_name.empty() || dos_name.find('\0') != std::string_view::npos) return false;
  const DWORD a = attributes(resolve_path(dos_name));
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void remove_file(std::string_view dos_name) {
  check_name(dos_name);
  const std::string path = resolve_path(dos_name);
  if (DeleteFileW(wide(path).c_str())) return;
  const DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND) return;
  raise_for(err, path, false);
}

void rename_file(std::string_view from, std::string_view to) {
  check_name(from);
  check_name(to);
  const std::string src = resolve_path(from);
  const std::string dst = resolve_path(to);
  if (MoveFileExW(wide(src).c_str(), wide(dst).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return;
  const DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND && attributes(src) == INVALID_FILE_ATTRIBUTES) raise_for(err, src, false);
  raise_for(err, dst, true);
}

namespace {

// Temporary files of a replacement of `path`: ".NAME.<process>.tmp". Each is
// written through a handle that refuses deletion to others, so one that can
// be deleted was left by a writer that was killed.
void remove_leftovers(const std::string& dir, const std::string& base) {
  WIN32_FIND_DATAW found;
  const std::string pattern = dir + "." + base + ".*.tmp";
  HANDLE find = FindFirstFileW(wide(pattern).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  const std::wstring wdir = wide(dir);
  for (const std::wstring& n : names) DeleteFileW((wdir + n).c_str());
}

}  // namespace

void write_file_atomic(std::string_view dos_name, std::string_view bytes) {
  check_name(dos_name);
  const std::string path = resolve_path(dos_name);
  // Beside the target, so the move stays on one volume and is one step. The
  // process id keeps two nodes replacing one file at once apart.
  const size_t slash = path.find_last_of('\\');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  remove_leftovers(dir, base);
  const std::string tmp = dir + "." + base + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
  // A sweep may delete it in the moment between its close and the move:
  // then it is written again.
  for (int tries = 0;; ++tries) {
    HANDLE h = CreateFileW(wide(tmp).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) raise_for(GetLastError(), path, true);
    try {
      write_all(h, bytes, nullptr);
      if (!FlushFileBuffers(h)) raise_io(GetLastError());
    } catch (...) {
      CloseHandle(h);
      DeleteFileW(wide(tmp).c_str());
      throw;
    }
    CloseHandle(h);
    // Written through: the move is on the disk when it returns.
    if (MoveFileExW(wide(tmp).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return;
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND && tries < 3) continue;
    DeleteFileW(wide(tmp).c_str());
    raise_for(err, path, true);
  }
}

// Windows keeps no modes: a private file is replaced as any other.
void write_private_file(const std::string& path, std::string_view bytes) { write_file_atomic(path, bytes); }

std::string make_scratch_directory(const std::string& stem) {
  char base[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof base, base);
  if (n == 0 || n > MAX_PATH) return {};
  // CreateDirectory fails on a name that exists, so the one made is new.
  for (unsigned tries = 0; tries < 100; ++tries) {
    const std::string path = std::string(base) + stem + "." + std::to_string(GetCurrentProcessId()) + "." +
                             std::to_string(GetTickCount() + tries);
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

File File::open(std::string_view dos_name, Access access, Share share) {
  check_name(dos_name);
  const std::string path = resolve_path(dos_name);
  const bool locking = share != Share::Plain;
  DWORD rights = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  bool creating = false;
  switch (access) {
    case Access::Read:
      break;
    case Access::ReadWrite:
    case Access::Write:
    case Access::Append:
      rights = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_ALWAYS;
      creating = true;
      break;
  }
  if (is_directory(path)) throw RuntimeError(kDeviceIO, path + ": a folder");
  HANDLE h = open_handle(path, rights, disposition);
  if (h == INVALID_HANDLE_VALUE) raise_for(GetLastError(), path, creating);
  File f(fd_of(h), std::string(dos_name));
  f.append_ = access == Access::Append;
  if (locking && !take_lock(h, share != Share::Shared)) throw RuntimeError(kPermissionDenied, path);
  // Truncate only once the lock is held, so a conflicting open never
  // destroys what another node is using.
  if (access == Access::Write) f.truncate(0);
  return f;
}

File File::create_new(std::string_view dos_name) {
  check_name(dos_name);
  const std::string path = resolve_path(dos_name);
  HANDLE h = open_handle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  if (h == INVALID_HANDLE_VALUE) raise_for(GetLastError(), path, true);
  return File(fd_of(h), std::string(dos_name));
}

File::~File() { close(); }

File::File(File&& o) noexcept : fd_(std::exchange(o.fd_, -1)), name_(std::move(o.name_)), append_(o.append_) {}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
    name_ = std::move(o.name_);
    append_ = o.append_;
  }
  return *this;
}

void File::fail(int err, const char* what) const {
  throw RuntimeError::on_file(kDeviceIO, name_, std::string(what) + ": Windows error " + std::to_string(err));
}

int64_t File::size() const {
  LARGE_INTEGER n{};
  if (!GetFileSizeEx(handle_of(fd_), &n)) raise_io(GetLastError());
  return n.QuadPart;
}

std::string File::read_some(int64_t offset, size_t n) const {
  if (offset < 0) throw RuntimeError(kReadPastEnd);
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    OVERLAPPED at = at_offset(offset + static_cast<int64_t>(got));
    DWORD r = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - got, 1u << 30));
    if (!ReadFile(handle_of(fd_), out.data() + got, chunk, &r, &at)) {
      const DWORD err = GetLastError();
      if (err == ERROR_HANDLE_EOF) break;
      raise_io(err);
    }
    if (r == 0) break;
    got += r;
  }
  out.resize(got);
  return out;
}

void File::write_at(int64_t offset, std::string_view bytes) {
  // A write that fails part way (a full disk) leaves the file as it was: what
  // it overwrote is put back and what it added is cut back.
  const int64_t before = size();
  const std::string old = overwritten(offset, bytes.size(), before);
  OVERLAPPED at = at_offset(offset);
  try {
    write_all(handle_of(fd_), bytes, &at);
  } catch (const RuntimeError&) {
    const DWORD err = GetLastError();
    try {
      if (!old.empty()) {
        OVERLAPPED back = at_offset(offset);
        write_all(handle_of(fd_), old, &back);
      }
      truncate(before);
    } catch (const RuntimeError&) {
      // Nothing more can be done: the error below names the file.
    }
    fail(static_cast<int>(err), "could not be written");
  }
}

void File::append(std::string_view bytes) {
  // Each append lands at the end as it is now, as O_APPEND does; a plain
  // handle writes on from where it is.
  if (append_) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFF;
    at.OffsetHigh = 0xFFFFFFFF;
    DWORD n = 0;
    if (!WriteFile(handle_of(fd_), bytes.data(), static_cast<DWORD>(bytes.size()), &n, &at))
      raise_io(GetLastError());
    return;
  }
  write_all(handle_of(fd_), bytes, nullptr);
}

void File::truncate(int64_t length) {
  LARGE_INTEGER to{};
  to.QuadPart = length;
  if (!SetFilePointerEx(handle_of(fd_), to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_of(fd_)))
    raise_io(GetLastError());
}

bool File::try_lock_exclusive() { return take_lock(handle_of(fd_), true); }

bool File::try_lock_byte(int64_t at) { return take_lock(handle_of(fd_), true, at); }

bool File::wait_lock(bool exclusive, double seconds) {
  // Tried again every few milliseconds until the time is up.
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::max(0.0, seconds) * 1000);
  for (;;) {
    if (take_lock(handle_of(fd_), exclusive)) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(5);
  }
}

uint64_t File::identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle_of(fd_), &info)) return 0;
  return ((static_cast<uint64_t>(info.dwVolumeSerialNumber) << 40) ^
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) ^ info.nFileIndexLow) | 1;
}

bool File::is_named(std::string_view dos_name) const {
  // A file is its volume and its index on it.
  BY_HANDLE_FILE_INFORMATION held{}, named{};
  if (!GetFileInformationByHandle(handle_of(fd_), &held)) return false;
  HANDLE h = CreateFileW(wide(resolve_path(dos_name)).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &named);
  CloseHandle(h);
  return ok && held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         held.nFileIndexHigh == named.nFileIndexHigh && held.nFileIndexLow == named.nFileIndexLow;
}

void File::close() {
  if (fd_ != -1) {
    CloseHandle(handle_of(fd_));
    fd_ = -1;
  }
}

}  // namespace rb
