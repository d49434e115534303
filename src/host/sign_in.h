#pragma once
// Signing the caller in before the door starts. Telnet and raw callers give
// a name and a password (a new name becomes an account once its password is
// typed twice); over ssh OpenSSH has signed them in, and with shared-login
// keys a new key picks its name once.
#include <chrono>
#include <functional>
#include <string>

#include "host/accounts.h"
#include "host/caller_line.h"
#include "host/guard.h"
#include "host/signin_reader.h"
#include "host/ssh_logins.h"

namespace rb::host {

struct SignInResult {
  bool ok = false;
  std::string name;
  bool is_new = false;
  std::string why;  // for the log when refused ("3 wrong passwords", "no answer" ...)
};

// Told to a caller whose name, or address, is locked after wrong passwords.
inline constexpr const char* kNameLocked = "Too many wrong passwords for this name. Please try again later.\r\n";
inline constexpr const char* kAddressLocked =
    "Too many wrong passwords from your address. Please try again later.\r\n";

// A password's length as typed: characters when it reads as UTF-8, else
// bytes (a terminal sending one byte a character).
size_t password_length(std::string_view password);

// The wrong passwords of this call, counted with every other call's.
struct Guarded {
  Guard& guard;
  std::string net;  // what the call counts against (address_net()); "" behind a front
  std::function<int64_t()> now;
  // A line for the log at once (each wrong password is one).
  std::function<void(const std::string&)> note = {};
};

// The prompts and answers of a sign-in on one caller line.
class Prompter {
 public:
  // `idle_seconds` is the no-input limit at each prompt; the whole sign-in
  // may take five times that, so nobody holds a node at the door by typing
  // and never answering.
  Prompter(CallerLine& line, SignInReader& reader, int idle_seconds);
  bool say(std::string_view text);
  // Shows `prompt` and reads the answer. False when the call is over: the
  // caller went, or typed nothing for the no-input limit (`idle()` then).
  bool ask(std::string_view prompt, size_t max_len, bool secret, std::string& answer);
  // The caller typed nothing for the limit, or stopped reading what is sent.
  bool idle() const { return idle_ || line_.stalled(); }
  // The last answer ran past its limit.
  bool overlong() const { return reader_.overlong(); }
  // Drops what the caller typed ahead: what the reader holds and what is
  // still waiting on the line.
  void discard_input();

 private:
  // Every write waits no longer than the no-input limit, nor past the end
  // of the whole sign-in.
  void limit_writes();
  CallerLine& line_;
  SignInReader& reader_;
  int idle_ms_;
  std::chrono::steady_clock::time_point end_;
  bool idle_ = false;
};

// Name and password. `pause` waits the second a wrong password costs.
// A new name is never one of `logins` (the ssh logins), when given.
SignInResult sign_in_with_password(Prompter& p, const Accounts& accounts, const Guarded& g,
                                   const std::function<void()>& pause, const SshLogins* logins = nullptr);
// The name bound to the caller's key, or a new one they pick.
SignInResult sign_in_with_key(Prompter& p, const Accounts& accounts, const std::string& fingerprint,
                              const SshLogins* logins = nullptr);

}  // namespace rb::host
