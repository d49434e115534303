#include "png.h"

#include <ansilove.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace rb::png {

namespace {

// libansilove reads its input from a file: the cells go to a private
// temporary one that is removed whatever happens.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes) {
    char tmpl[] = "/tmp/slbtool-png.XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) return;
    path_ = tmpl;
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ok_ = done == bytes.size();
    ::close(fd);
  }
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

class Context {
 public:
  Context() { ansilove_init(&ctx_, &opt_); }
  ~Context() { ansilove_clean(&ctx_); }
  ansilove_ctx* ctx() { return &ctx_; }
  ansilove_options* options() { return &opt_; }
  std::string error() { return ansilove_error(&ctx_) ? ansilove_error(&ctx_) : "libansilove failed"; }

 private:
  ansilove_ctx ctx_{};
  ansilove_options opt_{};
};

}  // namespace

std::string save(std::string_view cells, const std::string& path) {
  if (cells.empty() || cells.size() % (2 * kCols) != 0) return "a screen is whole rows of 80 cells";
  TempFile in(cells);
  if (!in.ok()) return "cannot write a temporary file";
  Context c;
  if (ansilove_loadfile(c.ctx(), in.path().c_str()) != 0) return c.error();
  // The VGA text mode: the 8 x 16 CP437 font in 9-pixel cells, the 16
  // colours, bit 7 of an attribute blinking rather than brightening.
  c.options()->font = ANSILOVE_FONT_CP437;
  c.options()->bits = 9;
  c.options()->columns = kCols;
  c.options()->icecolors = false;
  if (ansilove_binary(c.ctx(), c.options()) != 0) return c.error();
  const std::string tmp = path + ".tmp";
  if (ansilove_savefile(c.ctx(), tmp.c_str()) != 0) {
    std::remove(tmp.c_str());
    return path + ": cannot write";
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return path + ": cannot write";
  }
  return "";
}

}  // namespace rb::png
