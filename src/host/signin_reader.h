#pragma once
// Reads the caller's answers at the sign-in prompts, one line at a time,
// from the bytes as they arrive. On a telnet line it also negotiates: it
// offers ECHO and SGA (the client then sends each key as it is typed and
// leaves the echo to us), answers each request once and never answers an
// answer, and takes every command out of the data. Typed keys are echoed
// unless the line is secret; only printable ASCII enters a line, and a line
// never grows past its limit.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rb::host {

class SignInReader {
 public:
  static constexpr size_t kMaxSecret = 128;  // the longest password kept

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
  // Drops what was typed ahead (after a wrong password).
  void discard_input();
  // Data bytes worked through so far (telnet commands do not count): the
  // caller is typing.
  uint64_t keys_seen() const { return keys_; }

 private:
  enum class Tn : uint8_t { Data, Cr, Iac, Verb, Sub, SubIac };
  enum class Esc : uint8_t { None, Start, Seq };
  // One byte from the wire; returns true and sets `c` when it is data.
  bool telnet_byte(uint8_t b, uint8_t& c);
  void on_command(uint8_t verb, uint8_t option);
  void reply(uint8_t verb, uint8_t option);
  // One data byte of the line; true when the line ends.
  bool edit(uint8_t c, size_t max_len, bool secret);
  void wipe_line();

  bool telnet_;
  Tn tn_ = Tn::Data;
  uint8_t verb_ = 0;
  Esc esc_ = Esc::None;
  bool after_cr_ = false;  // a raw line: LF right after CR is the same ending
  std::string in_;         // fed, not yet worked through
  size_t in_pos_ = 0;
  uint64_t keys_ = 0;
  std::string line_;
  std::string out_;
  // Option states: what we do (ECHO, SGA) and what the client does.
  std::array<uint8_t, 256> ours_{};    // 0 no, 1 yes, 2 asked
  std::array<uint8_t, 256> theirs_{};  // 0 no, 1 yes
  std::array<uint8_t, 256> replied_{}; // bit per reply verb, so each is sent once
};

}  // namespace rb::host
