/*
 * Delivers packet files to the Outbound folders and makes the deliveries last. send_out puts one
 * file into each folder by way of a .partial subfolder, and pass_on does the same only when the
 * settings mark a hub. sync_outbound comes once, after the last send. Failures in the folder steps
 * are thrown as LeagueError.
 */
#include "league/hub.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "league/keys.h"
#include "platform/files.h"

namespace rb::league {

namespace {

bool is_dir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder's names on disk: a rename into it survives a crash once this
// returns.
void sync_dir(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw LeagueError("the folder " + path + " cannot be opened: " + std::strerror(errno));
  const int rc = ::fsync(fd);
  // Saved at once because close may overwrite errno.
  const int err = errno;
  ::close(fd);
  // Some file systems cannot sync a folder at all; their renames are as
  // safe as they get.
  if (rc != 0 && err != EINVAL && err != ENOTSUP)
    throw LeagueError("the folder " + path + " cannot be written: " + std::strerror(err));
}

}  // namespace

void make_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0775) != 0 && errno != EEXIST)
    throw LeagueError(path + " cannot be made: " + std::strerror(errno));
}

std::string packet_digest(std::string_view bytes) {
  // Unkeyed, so equal bytes give equal digests; 16 bytes become 32 hex digits.
  unsigned char h[16];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  return to_hex(h, sizeof h);
}

void send_out(const Settings& st, const std::string& name, const std::string& bytes) {
  for (const std::string& dir : st.outbound) {
    // A missing folder stops the loop: folders earlier in the list already hold the file, later
    // ones get nothing.
    if (!is_dir(dir)) throw LeagueError("the Outbound folder " + dir + " is missing");
    // Inside the Outbound folder, so the rename normally stays on one file system.
    const std::string partial = dir + "/.partial";
    make_dir(partial);
    write_file_atomic(partial + "/" + name, bytes);
    rename_file(partial + "/" + name, dir + "/" + name);
  }
}

void sync_outbound(const Settings& st) {
  for (const std::string& dir : st.outbound) sync_dir(dir);
}

void pass_on(const Settings& st, const std::string& name, const std::string& bytes) {
  if (st.hub) send_out(st, name, bytes);
}

}  // namespace rb::league
