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
#include "host/signin_reader.h"

namespace rb::host {

struct SignInResult {
  bool ok = false;
  std::string name;
  bool is_new = false;
  std::string why;  // for the log when refused ("3 wrong passwords", "no answer" ...)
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
  bool idle() const { return idle_; }
  // Drops what the caller typed ahead: what the reader holds and what is
  // still waiting on the line.
  void discard_input();

 private:
  CallerLine& line_;
  SignInReader& reader_;
  int idle_ms_;
  std::chrono::steady_clock::time_point end_;
  bool idle_ = false;
};

// Name and password. `pause` waits the second a wrong password costs.
SignInResult sign_in_with_password(Prompter& p, const Accounts& accounts,
                                   const std::function<void()>& pause);
// The name bound to the caller's key, or a new one they pick.
SignInResult sign_in_with_key(Prompter& p, const Accounts& accounts, const std::string& fingerprint);

}  // namespace rb::host
