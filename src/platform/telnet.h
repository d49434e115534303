#pragma once
// The server side of telnet for a caller's connection: commands and option
// negotiation are taken out of what the caller sends, the 255 byte is
// doubled in what goes to them, and the caller's option requests are
// answered the way a telnet server answers them. The door offers to echo and
// to suppress go-ahead, which takes a caller's client out of line mode.
// Answers follow RFC 1143: a request is answered once, and an answer (a
// reply to our own offer, or a repeat of what is already agreed) never gets
// one, so two sides can never talk each other into a loop.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rb {

namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTimingMark = 6, kTtype = 24, kNaws = 31,
                  kLinemode = 34;
}  // namespace telnet

class TelnetFilter {
 public:
  // What the door says first: IAC WILL ECHO, IAC WILL SGA. Both are then
  // waiting for the caller's answer.
  std::string offer();
  // For a connection someone else has negotiated (the BBS that hands the
  // door its caller's socket): echo and no go-ahead are taken as agreed,
  // without a word sent, so the caller's repeats of them get no answer.
  void agreed();
  // The caller's data in `bytes`, with IAC commands and subnegotiations
  // removed, IAC IAC as one 255 byte and CR NUL / CR LF as CR. A command cut
  // between two reads is finished by the next call. Answers owed to the
  // caller's requests are collected for take_answers().
  std::string input(std::string_view bytes);
  // One byte of what the caller sends, for a reader that keeps no copy of
  // it (a password): true when the byte is data, and then the data is the
  // byte itself (the second 255 of IAC IAC); false when it belongs to a
  // command or is the NUL / LF after a CR. input() is this, byte by byte.
  bool take(uint8_t b);
  // The answers collected since the last call, to be sent as they are.
  std::string take_answers();
  // Doubles every 255 byte.
  static std::string output(std::string_view bytes);

  // Whether an option is on for our side (WILL) or the caller's side (DO).
  bool ours_on(uint8_t option) const { return us_[option] == Q::Yes; }
  bool theirs_on(uint8_t option) const { return him_[option] == Q::Yes; }

 private:
  enum class State : uint8_t { Data, Cr, Iac, Option, Sub, SubIac };
  // RFC 1143's states; the door never changes its mind once it has offered,
  // so the queue bits are not needed.
  enum class Q : uint8_t { No, Yes, WantNo, WantYes };

  void negotiate(uint8_t verb, uint8_t option);
  void answer(uint8_t verb, uint8_t option);

  State state_ = State::Data;
  uint8_t verb_ = 0;
  std::array<Q, 256> us_{};
  std::array<Q, 256> him_{};
  std::string answers_;
};

}  // namespace rb
