#pragma once
// The one line a call leaves in the log: how it came, its node, who signed
// in or why it was refused, and how it ended; and a line at once for each
// wrong password on the way. Every line begins in one fixed form,
// "ratlbone-host: VIA call from ADDRESS:PORT: " ([ADDRESS]:PORT for IPv6),
// so every refusal names the caller's address before any text a caller
// chose (fail2ban's filter in contrib/fail2ban/ reads it). It goes to
// standard error, unless that is the caller's own connection (xinetd hands
// the socket over as all three descriptors), and then to syslog. Never a
// password.
#include <chrono>
#include <string>

namespace rb::host {

class CallerLine;

class CallLog {
 public:
  // `peer` is where the call comes from, as peer_text() writes it.
  CallLog(std::string via, std::string peer);
  void node(int n) { node_ = n; }
  void signed_in(const std::string& name, bool is_new);
  void refused(const std::string& why) { outcome_ = "refused (" + why + ")"; }
  void door_status(int status) { door_ = status; }
  void use_syslog() { syslog_ = true; }
  // Writes the line (once).
  void write();
  // Writes a line about the call now ("wrong password for \"Bo\"").
  void note(const std::string& what);
  // The line as it stands.
  std::string text() const;

 private:
  void emit(const std::string& line) const;
  std::string via_;
  std::string peer_;
  int node_ = 0;
  std::string outcome_ = "refused (hung up)";
  int door_ = -2;
  bool written_ = false;
  bool syslog_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A call turned away: what the caller is told (if anything), the log line
// with the reason, and time for the words to leave before the line drops.
// Returns the host's exit status for it, 0.
int refuse_call(CallerLine& line, CallLog& log, const std::string& why, const std::string& to_caller);

// A caller's address and port as the log writes them: "192.0.2.7:4000",
// "[2001:db8::7]:4000"; an IPv4-mapped IPv6 address as its IPv4 form.
std::string peer_text(const std::string& address, int port);

// Standard error is the caller's connection (or missing).
bool stderr_is_caller();

// A caller-supplied text made fit for a log line: printable ASCII only,
// at most `max` characters.
std::string log_safe(const std::string& text, size_t max = 64);

}  // namespace rb::host
