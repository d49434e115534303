/*
 * Collects the facts of one call in a CallLog as it goes on and writes them as one line at its
 * end. A later outcome replaces an earlier one, so the line shows the last one set before write().
 * Lines go out through emit(), which chooses between standard error and syslog. refuse_call() runs
 * the whole course for a caller who is turned away.
 */
#include "host/call_log.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>

#include "host/caller_address.h"
#include "host/caller_line.h"

namespace rb::host {

bool stderr_is_caller() {
  // The socket test keeps a terminal or /dev/null on standard error in use, though device and
  // inode can match there too.
  struct stat err {}, in {};
  if (::fstat(2, &err) != 0) return true;
  return ::fstat(0, &in) == 0 && err.st_dev == in.st_dev && err.st_ino == in.st_ino &&
         S_ISSOCK(err.st_mode);
}

std::string log_safe(const std::string& text, size_t max) {
  std::string out;
  for (char c : text) {
    if (out.size() >= max) break;
    // Turning quotes into ? keeps a name from closing the quoted field in signed_in().
    out += (c >= 0x20 && c <= 0x7e && c != '"') ? c : '?';
  }
  return out;
}

int refuse_call(CallerLine& line, CallLog& log, const std::string& why, const std::string& to_caller) {
  if (!to_caller.empty()) line.send(to_caller);
  log.refused(why);
  // Logged before finish(), so its wait of up to 2 seconds is not in the call's time.
  log.write();
  line.finish(2000);
  return 0;
}

std::string peer_text(const std::string& address, int port) {
  const std::string plain = plain_address(address);
  if (plain.empty()) return log_safe(address);
  const std::string host = plain.find(':') == std::string::npos ? plain : "[" + plain + "]";
  return host + ":" + std::to_string(port);
}

CallLog::CallLog(std::string via, std::string peer) : via_(std::move(via)), peer_(std::move(peer)) {}

void CallLog::signed_in(const std::string& name, bool is_new) {
  outcome_ = "signed in as \"" + log_safe(name) + "\"" + (is_new ? " (new)" : "");
}

std::string CallLog::text() const {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
  std::string t = "ratlbone-host: " + via_ + " call from " + peer_ + ": ";
  t += node_ > 0 ? "node " + std::to_string(node_) + ", " : "no node, ";
  t += outcome_;
  if (door_ != -2) t += door_ == -1 ? ", the door could not start" : ", door exit " + std::to_string(door_);
  t += ", ended after " + std::to_string(secs.count()) + " s";
  return t;
}

void CallLog::write() {
  if (written_) return;
  written_ = true;
  emit(text());
}

void CallLog::note(const std::string& what) {
  // emit() cuts 15 characters for syslog, the length of "ratlbone-host: ", so this start and the
  // one in text() must keep that length.
  emit("ratlbone-host: " + via_ + " call from " + peer_ + ": " + what);
}

void CallLog::emit(const std::string& line) const {
  if (syslog_ || stderr_is_caller()) {
    ::openlog("ratlbone-host", LOG_PID, LOG_DAEMON);
    ::syslog(LOG_INFO, "%s", line.c_str() + 15);  // without the program's name
    ::closelog();
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
}

}  // namespace rb::host
