#pragma once
// Reads the caller's answers at the sign-in prompts, one line at a time,
// from the bytes as they arrive. On a telnet line the door's own telnet
// server negotiates (it offers ECHO and SGA, so the client sends each key as
// it is typed and leaves the echo to us) and takes every command out of the
// data; the bytes go through it one at a time, so no copy of a password is
// made. Typed keys are echoed unless the line is secret; only printable
// ASCII enters a name, while a secret (a password) takes every byte typed
// but the control keys, 8-bit ones included (a telnet IAC IAC is one 255).
// A line never grows past its limit: a secret typed past it is marked as too
// long (never cut short and taken).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/telnet.h"

namespace rb::host {

class SignInReader {
 public:
  static constexpr size_t kMaxSecret = 128;       // the longest password, in characters
  static constexpr size_t kMaxSecretBytes = 512;  // room for that many in UTF-8

  explicit SignInReader(bool telnet);
  ~SignInReader();
  SignInReader(const SignInReader&) = delete;
  SignInReader& operator=(const SignInReader&) = delete;

  // What to send first: the server's offers on a telnet line, else nothing.
  std::string greeting();
  // The caller's bytes, kept until next_line() works through them.
  void feed(std::string_view bytes);
  // Works through the bytes fed so far for a line of at most `max_len`
  // characters (echoed unless `secret`). True when the line is complete: it
  // is copied into `line` (which the caller sized and wipes) and the bytes
  // after it stay for the next line.
  bool next_line(size_t max_len, bool secret, std::string& line);
  // Echo and telnet answers to send to the caller.
  std::string take_output();
  // The last line read ran past its limit (a secret, which was then not
  // kept whole).
  bool overlong() const { return overlong_; }
  // Drops what was typed ahead (after a wrong password).
  void discard_input();
  // Data bytes worked through so far (telnet commands do not count): the
  // caller is typing.
  uint64_t keys_seen() const { return keys_; }

 private:
  enum class Esc : uint8_t { None, Start, Seq };
  // One data byte of the line; true when the line ends.
  bool edit(uint8_t c, size_t max_len, bool secret);
  void wipe_line();

  bool telnet_;
  TelnetFilter tn_;
  Esc esc_ = Esc::None;
  bool after_cr_ = false;  // a raw line: LF right after CR is the same ending
  std::string in_;         // fed, not yet worked through
  size_t in_pos_ = 0;
  uint64_t keys_ = 0;
  bool overflow_ = false;  // the line being typed ran past its limit
  bool overlong_ = false;
  std::string line_;
  std::string out_;
};

}  // namespace rb::host
