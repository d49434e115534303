#include "platform/files.h"
#include "platform/todo.h"
namespace rb {
std::string resolve_path(std::string_view) { RB_TODO(); }
bool file_exists(std::string_view) { RB_TODO(); }
void remove_file(std::string_view) { RB_TODO(); }
void write_file_atomic(std::string_view, std::string_view) { RB_TODO(); }
File File::open(std::string_view, Access, Share) { RB_TODO(); }
File File::create_new(std::string_view) { RB_TODO(); }
File::~File() {}
File::File(File&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
File& File::operator=(File&& o) noexcept { std::swap(fd_, o.fd_); return *this; }
int64_t File::size() const { RB_TODO(); }
std::string File::read_at(int64_t, size_t) const { RB_TODO(); }
std::string File::read_some(int64_t, size_t) const { RB_TODO(); }
std::string File::read_all() const { RB_TODO(); }
void File::write_at(int64_t, std::string_view) { RB_TODO(); }
void File::append(std::string_view) { RB_TODO(); }
void File::truncate(int64_t) { RB_TODO(); }
bool File::try_lock_exclusive() { RB_TODO(); }
void File::close() {}
std::string read_file(std::string_view, Share) { RB_TODO(); }
std::vector<std::string> split_lines(std::string_view) { RB_TODO(); }
}  // namespace rb
