#include "host/rlogin.h"

namespace rb::host {

namespace {

constexpr char kCookie[] = "\xff\xff" "ss";
constexpr size_t kCookieLen = 4;
constexpr size_t kReportLen = kCookieLen + 8;  // rows, cols, x and y pixels: 16 bits each

const char* field_name(int field) {
  return field == 0 ? "client user" : field == 1 ? "server user" : "terminal type";
}

}  // namespace

HandshakeReader::State HandshakeReader::bad(std::string why) {
  fault_ = std::move(why);
  state_ = State::Bad;
  return state_;
}

HandshakeReader::State HandshakeReader::feed(std::string_view bytes) {
  if (state_ == State::Bad) return state_;
  if (state_ == State::Done) {
    rest_.append(bytes);
    return state_;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (!opened_) {
      if (c != 0) return bad("no rlogin handshake (the first byte is not zero)");
      opened_ = true;
      continue;
    }
    std::string& f = field_ == 0 ? hs_.client_user : field_ == 1 ? hs_.server_user : hs_.terminal;
    if (c == 0) {
      if (++field_ == 3) {
        state_ = State::Done;
        rest_.assign(bytes.substr(i + 1));
        return state_;
      }
      continue;
    }
    // Nothing a user name or terminal type holds is a control byte: one
    // here is a caller typing, or someone trying to smuggle a line end
    // into a name or a log.
    if (c < 0x20 || c == 0x7f) return bad(std::string("a control byte in the ") + field_name(field_));
    if (f.size() >= (field_ == 2 ? kMaxTerminal : kMaxUser))
      return bad(std::string("the ") + field_name(field_) + " is too long");
    f += static_cast<char>(c);
  }
  return state_;
}

std::string RloginInput::feed(std::string_view bytes) {
  std::string keys;
  for (char ch : bytes) {
    held_ += ch;
    const size_t n = held_.size();
    if (n <= kCookieLen && held_[n - 1] == kCookie[n - 1]) continue;  // so far a report
    if (n > kCookieLen) {
      if (n < kReportLen) continue;
      auto word = [&](size_t at) {
        return static_cast<unsigned char>(held_[at]) << 8 | static_cast<unsigned char>(held_[at + 1]);
      };
      rows_ = word(4);
      cols_ = word(6);
      held_.clear();
      continue;
    }
    // Not a report after all: the first byte held is a key, and the rest
    // may yet start one (0xff 0xff 0xff ...).
    keys += held_[0];
    std::string again = held_.substr(1);
    held_.clear();
    keys += feed(again);
  }
  return keys;
}

}  // namespace rb::host
