#include "host/signin_reader.h"

#include <sodium.h>

namespace rb::host {

namespace {

constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kEcho = 1, kSga = 3;

bool we_offer(uint8_t option) { return option == kEcho || option == kSga; }

}  // namespace

SignInReader::SignInReader(bool telnet) : telnet_(telnet) { line_.reserve(kMaxSecret + 1); }

SignInReader::~SignInReader() {
  wipe_line();
  if (!in_.empty()) sodium_memzero(in_.data(), in_.size());
}

std::string SignInReader::greeting() {
  if (!telnet_) return {};
  ours_[kEcho] = 2;
  ours_[kSga] = 2;
  return std::string{char(kIac), char(kWill), char(kEcho), char(kIac), char(kWill), char(kSga)};
}

void SignInReader::feed(std::string_view bytes) {
  if (in_pos_ == in_.size()) {
    if (!in_.empty()) sodium_memzero(in_.data(), in_.size());
    in_.clear();
    in_pos_ = 0;
  }
  in_.append(bytes);
}

void SignInReader::discard_input() {
  if (!in_.empty()) sodium_memzero(in_.data(), in_.size());
  in_.clear();
  in_pos_ = 0;
}

std::string SignInReader::take_output() {
  std::string o;
  o.swap(out_);
  return o;
}

void SignInReader::reply(uint8_t verb, uint8_t option) {
  const uint8_t bit = static_cast<uint8_t>(1u << (verb - kWill));
  if (replied_[option] & bit) return;  // each answer once: two servers never loop
  replied_[option] |= bit;
  out_ += char(kIac);
  out_ += char(verb);
  out_ += char(option);
}

void SignInReader::on_command(uint8_t verb, uint8_t option) {
  switch (verb) {
    case kDo:
      if (ours_[option] == 2) ours_[option] = 1;  // the answer to our offer
      else if (ours_[option] == 0) {
        if (we_offer(option)) {
          ours_[option] = 1;
          reply(kWill, option);
        } else {
          reply(kWont, option);
        }
      }
      break;
    case kDont:
      if (ours_[option] == 1) reply(kWont, option);
      ours_[option] = 0;  // from "asked" it is the refusal: no answer
      break;
    case kWill:
      if (theirs_[option] == 0) {
        if (option == kSga) {
          theirs_[option] = 1;
          reply(kDo, option);
        } else {
          reply(kDont, option);
        }
      }
      break;
    case kWont:
      if (theirs_[option] == 1) {
        theirs_[option] = 0;
        reply(kDont, option);
      }
      break;
  }
}

bool SignInReader::telnet_byte(uint8_t b, uint8_t& c) {
  switch (tn_) {
    case Tn::Cr:
      tn_ = Tn::Data;
      if (b == 0 || b == '\n') return false;  // CR NUL and CR LF are one CR
      [[fallthrough]];
    case Tn::Data:
      if (b == kIac) {
        tn_ = Tn::Iac;
        return false;
      }
      if (b == '\r') tn_ = Tn::Cr;
      c = b;
      return true;
    case Tn::Iac:
      tn_ = Tn::Data;
      if (b == kIac) {
        c = b;
        return true;
      }
      if (b >= kWill) {
        verb_ = b;
        tn_ = Tn::Verb;
      } else if (b == kSb) {
        tn_ = Tn::Sub;
      }
      return false;  // other commands (NOP, AYT, BRK ...) mean nothing here
    case Tn::Verb:
      tn_ = Tn::Data;
      on_command(verb_, b);
      return false;
    case Tn::Sub:
      if (b == kIac) tn_ = Tn::SubIac;
      return false;
    case Tn::SubIac:
      tn_ = b == kSe ? Tn::Data : Tn::Sub;
      return false;
  }
  return false;
}

bool SignInReader::edit(uint8_t c, size_t max_len, bool secret) {
  // Terminal sequences (cursor and function keys) are skipped whole.
  if (esc_ == Esc::Start) {
    esc_ = (c == '[' || c == 'O') ? Esc::Seq : Esc::None;
    return false;
  }
  if (esc_ == Esc::Seq) {
    if (c >= 0x40 && c <= 0x7e) esc_ = Esc::None;
    return false;
  }
  const bool after_cr = after_cr_;
  after_cr_ = false;
  switch (c) {
    case 27:
      esc_ = Esc::Start;
      return false;
    case '\r':
      after_cr_ = true;
      out_ += "\r\n";
      return true;
    case '\n':
      if (after_cr) return false;
      out_ += "\r\n";
      return true;
    case 8:
    case 127:
      if (!line_.empty()) {
        line_.back() = 0;
        line_.pop_back();
        if (!secret) out_ += "\b \b";
      }
      return false;
    case 21:  // Ctrl-U: the whole line goes
      if (!secret)
        for (size_t i = 0; i < line_.size(); ++i) out_ += "\b \b";
      wipe_line();
      return false;
  }
  if (c < 0x20 || c > 0x7e) return false;
  if (line_.size() >= max_len || line_.size() >= kMaxSecret) {
    out_ += '\a';
    return false;
  }
  line_ += static_cast<char>(c);
  if (!secret) out_ += static_cast<char>(c);
  return false;
}

bool SignInReader::next_line(size_t max_len, bool secret, std::string& line) {
  while (in_pos_ < in_.size()) {
    const uint8_t b = static_cast<uint8_t>(in_[in_pos_]);
    in_[in_pos_++] = 0;  // what was typed is not kept once read
    uint8_t c = b;
    if (telnet_ && !telnet_byte(b, c)) continue;
    ++keys_;
    if (edit(c, max_len, secret)) {
      line.assign(line_);
      wipe_line();
      return true;
    }
  }
  return false;
}

void SignInReader::wipe_line() {
  if (!line_.empty()) sodium_memzero(line_.data(), line_.size());
  line_.clear();
}

}  // namespace rb::host
