#pragma once
// DOS-style files (on Linux; see files_windows.cpp for Windows). Names may use "\" or "/" and a drive prefix; when a
// path does not exist as written each component is matched without regard to
// case. Sharing modes are open-file-description locks taken with the open and
// dropped with the close. Failures raise RuntimeError with the door's codes:
// missing file 53, missing directory 76, bad name 64, lock 70, I/O 57,
// short read 62.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rb {

enum class Share {
  Plain,      // single node: no lock
  Shared,     // others may read and write: shared lock
  Exclusive,  // nobody else: exclusive lock
  DenyWrite,  // others may read, not write: exclusive lock
};

enum class Access {
  Read,        // must exist
  ReadWrite,   // created empty when missing (record files)
  Write,       // created or truncated
  Append,      // created when missing, writes at the end
};

// Maps a DOS name onto an existing Linux path where one matches without
// regard to case; otherwise the name with "/" separators and no drive.
std::string resolve_path(std::string_view dos_name);
// The separator this system writes between a path's folders ("/" on Linux,
// "\" on Windows), and a path shown with it in place of the other one.
char path_separator();
std::string native_separators(std::string_view path);
bool file_exists(std::string_view dos_name);
// Deletes the file if it exists.
void remove_file(std::string_view dos_name);
// Renames a file in one step, replacing `to` if it exists, and flushes the
// folders so the rename survives a power cut; a missing `from` raises 53.
void rename_file(std::string_view from, std::string_view to);
// Writes a whole file under a temporary name and renames it into place. A
// symbolic link is followed, so the file it names is replaced and the link
// stays; the replacement keeps the old file's owner, group and mode.
// The disk holds the new file and the folder its name before it returns,
// and temporary files beside it left by a writer that was killed are
// removed first.
void write_file_atomic(std::string_view dos_name, std::string_view bytes);
// The same for a private file (mode 600, a path as Linux writes it, a link
// replaced rather than followed): the host's accounts and records. Its
// leftovers include "NAME.XXXXXX" of mode 600, the form the host once used.
void write_private_file(const std::string& path, std::string_view bytes);

// Makes a new directory of the program's own for scratch files, named after
// `stem` ("slbtool"), in the system's place for them; "" when it cannot.
std::string make_scratch_directory(const std::string& stem);

class File {
 public:
  File() = default;
  static File open(std::string_view dos_name, Access access, Share share);
  // Exclusive create: fails with error 70 when the file already exists.
  static File create_new(std::string_view dos_name);
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return fd_ != -1; }
  // The name the file was opened by, for error reports.
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }
  int64_t size() const;
  // Reads exactly n bytes at offset; a short read raises error 62.
  std::string read_at(int64_t offset, size_t n) const;
  // Reads up to n bytes at offset (fewer at the end of the file).
  std::string read_some(int64_t offset, size_t n) const;
  std::string read_all() const;
  // One pwrite for the whole record. A write that fails (a full disk) leaves
  // the file as it was: what it added is cut back and what it overwrote put
  // back, so a record file never keeps a torn record.
  void write_at(int64_t offset, std::string_view bytes);
  // Adds at the end; a failed append is cut back likewise.
  void append(std::string_view bytes);
  void truncate(int64_t length);
  // Tries to take an exclusive lock without waiting; false when held elsewhere.
  bool try_lock_exclusive();
  // Waits up to `seconds` for a lock on the whole file (exclusive or
  // shared, as a locked open takes it), waking the
  // moment the holder lets go (the kernel's wait, shared by every machine
  // whose locks the file system carries). False when the time ran out or a
  // hang-up or termination signal came first.
  bool wait_lock(bool exclusive, double seconds);
  // The same for the one byte at `at` (a place in a table of holds); closing
  // the file lets go of every byte it took.
  bool try_lock_byte(int64_t at);
  // This open file is still the one under `dos_name` (not one removed, with
  // another made under its name, since it was opened).
  bool is_named(std::string_view dos_name) const;
  // A number that tells this file from any other on the machine (its device
  // and inode); 0 when it cannot be had.
  uint64_t identity() const;
  void close();

 private:
  File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  // Error 57 naming the file and what failed.
  [[noreturn]] void fail(int err, const char* what) const;
  std::string overwritten(int64_t offset, size_t n, int64_t size) const;
  int fd_ = -1;          // a descriptor; on Windows the file's HANDLE
  std::string name_;
  bool append_ = false;  // Windows: every write goes to the end
};

// Reads a whole text file (raises 53 when missing).
std::string read_file(std::string_view dos_name, Share share = Share::Plain);
// Splits text into lines ended by CR LF, LF or CR; a last line without an
// ending counts too.
std::vector<std::string> split_lines(std::string_view text);

}  // namespace rb
