#include "platform/telnet.h"

namespace rb {

namespace {
constexpr uint8_t kIac = 255, kDont = 254, kWill = 251, kSb = 250, kSe = 240;
}  // namespace

std::string TelnetFilter::input(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    switch (state_) {
      case State::Cr:
        state_ = State::Data;
        if (b == 0 || b == '\n') break;  // the CR already stands for the line end
        [[fallthrough]];
      case State::Data:
        if (b == kIac) {
          state_ = State::Iac;
        } else {
          out += ch;
          if (b == '\r') state_ = State::Cr;
        }
        break;
      case State::Iac:
        if (b == kIac) {
          out += ch;
          state_ = State::Data;
        } else if (b >= kWill && b <= kDont) {
          state_ = State::Option;
        } else if (b == kSb) {
          state_ = State::Sub;
        } else {
          state_ = State::Data;  // NOP, GA, AYT, a stray SE ...
        }
        break;
      case State::Option:
        state_ = State::Data;
        break;
      case State::Sub:
        // Nothing of a subnegotiation is kept, however long it runs.
        if (b == kIac) state_ = State::SubIac;
        break;
      case State::SubIac:
        if (b == kSe) {
          state_ = State::Data;
        } else if (b == kIac || b == kSb) {
          state_ = State::Sub;  // an escaped 255 inside it, or a new one
        } else if (b >= kWill && b <= kDont) {
          state_ = State::Option;  // the sender forgot the SE
        } else {
          state_ = State::Data;
        }
        break;
    }
  }
  return out;
}

std::string TelnetFilter::output(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    out += ch;
    if (static_cast<uint8_t>(ch) == kIac) out += ch;
  }
  return out;
}

}  // namespace rb
