#pragma once
// The rlogin protocol as a server meets it. The client opens with a zero
// byte and three texts, each ended by a zero byte: its own user (a board's
// client sends the key it was given here), the user it wants on this side
// (the board's caller) and the terminal type with its speed ("ansi/38400",
// or "xtrn=GAME" from a board that picks a game). The server answers with a
// zero byte and from then on the line is 8-bit clean, with one exception:
// a client that was asked for its window size sends it in-band behind two
// 0xff bytes and "ss", and those 12 bytes are never keys.
#include <cstdint>
#include <string>
#include <string_view>

namespace rb::host {

struct Handshake {
  std::string client_user;
  std::string server_user;
  std::string terminal;
};

class HandshakeReader {
 public:
  static constexpr size_t kMaxUser = 64;       // client and server user
  static constexpr size_t kMaxTerminal = 128;  // type/speed or xtrn=...
  static constexpr size_t kMaxBytes = 1 + kMaxUser + 1 + kMaxUser + 1 + kMaxTerminal + 1;

  enum class State { More, Done, Bad };
  // The caller's bytes as they arrive. Once Done, what came after the
  // handshake is in rest(); once Bad, fault() says why, and more bytes
  // change nothing.
  State feed(std::string_view bytes);
  State state() const { return state_; }
  const Handshake& handshake() const { return hs_; }
  const std::string& rest() const { return rest_; }
  const std::string& fault() const { return fault_; }

 private:
  State bad(std::string why);
  State state_ = State::More;
  bool opened_ = false;  // the leading zero byte has come
  int field_ = 0;        // 0 client user, 1 server user, 2 terminal
  Handshake hs_;
  std::string rest_;
  std::string fault_;
};

// The caller's keys out of the bytes a client sends after the handshake:
// window size reports are taken out, however the reads split them.
class RloginInput {
 public:
  std::string feed(std::string_view bytes);
  // The last window size reported (0 before any).
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  std::string held_;  // the start of what may be a window size report
  int rows_ = 0;
  int cols_ = 0;
};

}  // namespace rb::host
