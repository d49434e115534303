#pragma once
// Minimal telnet for a caller on a socket the BBS handed over: commands and
// option negotiation are taken out of what the caller sends, and the 255
// byte is doubled in what goes to them. The options the BBS negotiated stay
// as they are, so nothing is answered.
#include <cstdint>
#include <string>
#include <string_view>

namespace rb {

class TelnetFilter {
 public:
  // The caller's data in `bytes`, with IAC commands and subnegotiations
  // removed, IAC IAC as one 255 byte and CR NUL / CR LF as CR. A command cut
  // between two reads is finished by the next call.
  std::string input(std::string_view bytes);
  // Doubles every 255 byte.
  static std::string output(std::string_view bytes);

 private:
  enum class State : uint8_t { Data, Cr, Iac, Option, Sub, SubIac };
  State state_ = State::Data;
};

}  // namespace rb
