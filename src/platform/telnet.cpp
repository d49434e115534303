#include "platform/telnet.h"

namespace rb {

using namespace telnet;

namespace {

// Options the door takes on for its own side when asked: 8-bit data, echo
// of the caller's keys (the door draws every key itself), no go-ahead.
bool we_may(uint8_t option) { return option == kBinary || option == kEcho || option == kSga; }
// Options the caller may take on: 8-bit data and no go-ahead. The caller's
// echo, window size, terminal type and line mode are of no use to the door.
bool they_may(uint8_t option) { return option == kBinary || option == kSga; }

}  // namespace

std::string TelnetFilter::offer() {
  std::string out;
  for (uint8_t option : {kEcho, kSga}) {
    if (us_[option] != Q::No) continue;
    us_[option] = Q::WantYes;
    out += static_cast<char>(kIac);
    out += static_cast<char>(kWill);
    out += static_cast<char>(option);
  }
  return out;
}

void TelnetFilter::agreed() {
  us_[kEcho] = Q::Yes;
  us_[kSga] = Q::Yes;
}

std::string TelnetFilter::take_answers() {
  std::string a;
  a.swap(answers_);
  return a;
}

void TelnetFilter::answer(uint8_t verb, uint8_t option) {
  answers_ += static_cast<char>(kIac);
  answers_ += static_cast<char>(verb);
  answers_ += static_cast<char>(option);
}

void TelnetFilter::negotiate(uint8_t verb, uint8_t option) {
  const bool about_us = verb == kDo || verb == kDont;
  const bool enable = verb == kDo || verb == kWill;
  if (about_us && option == kTimingMark) {
    // A timing mark is a question, not a state: every DO gets its WILL,
    // telling the caller that everything before it has been taken.
    if (enable) answer(kWill, kTimingMark);
    return;
  }
  Q& q = about_us ? us_[option] : him_[option];
  const uint8_t yes = about_us ? kWill : kDo;
  const uint8_t no = about_us ? kWont : kDont;
  if (enable) {
    switch (q) {
      case Q::No:
        if (about_us ? we_may(option) : they_may(option)) {
          q = Q::Yes;
          answer(yes, option);
        } else {
          answer(no, option);
        }
        break;
      case Q::Yes: break;  // already on: an answer needs no answer
      case Q::WantNo: q = Q::No; break;
      case Q::WantYes: q = Q::Yes; break;  // the caller agrees to our offer
    }
  } else {
    switch (q) {
      case Q::No: break;
      case Q::Yes:
        q = Q::No;
        answer(no, option);
        break;
      case Q::WantNo:
      case Q::WantYes: q = Q::No; break;  // the caller refuses our offer
    }
  }
}

bool TelnetFilter::take(uint8_t b) {
  switch (state_) {
    case State::Cr:
      state_ = State::Data;
      if (b == 0 || b == '\n') return false;  // the CR already stands for the line end
      [[fallthrough]];
    case State::Data:
      if (b == kIac) {
        state_ = State::Iac;
        return false;
      }
      if (b == '\r') state_ = State::Cr;
      return true;
    case State::Iac:
      if (b == kIac) {
        state_ = State::Data;
        return true;
      }
      if (b >= kWill && b <= kDont) {
        verb_ = b;
        state_ = State::Option;
      } else if (b == kSb) {
        state_ = State::Sub;
      } else {
        state_ = State::Data;  // NOP, GA, AYT, a stray SE ...
      }
      return false;
    case State::Option:
      negotiate(verb_, b);
      state_ = State::Data;
      return false;
    case State::Sub:
      // Nothing of a subnegotiation is kept, however long it runs.
      if (b == kIac) state_ = State::SubIac;
      return false;
    case State::SubIac:
      if (b == kSe) {
        state_ = State::Data;
      } else if (b == kIac || b == kSb) {
        state_ = State::Sub;  // an escaped 255 inside it, or a new one
      } else if (b >= kWill && b <= kDont) {
        verb_ = b;
        state_ = State::Option;  // the sender forgot the SE
      } else {
        state_ = State::Data;
      }
      return false;
  }
  return false;
}

std::string TelnetFilter::input(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes)
    if (take(static_cast<uint8_t>(ch))) out += ch;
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
