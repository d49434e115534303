/*
 * Builds one answer line at a time from queued bytes and collects the echo to send back. feed()
 * queues, next_line() passes each byte through the telnet filter on a telnet line and then to
 * edit(), and take_output() should follow each next_line() so that echo and telnet answers go out
 * in order. Unread input stays queued between calls, and typed bytes are zeroed as they are used.
 */
#include "host/signin_reader.h"

#include <sodium.h>

namespace rb::host {

// edit() stops at kMaxSecretBytes, so with this reserve line_ never reallocates and leaves no
// unwiped copy behind.
SignInReader::SignInReader(bool telnet) : telnet_(telnet) { line_.reserve(kMaxSecretBytes + 1); }

SignInReader::~SignInReader() {
  wipe_line();
  if (!in_.empty()) sodium_memzero(in_.data(), in_.size());
}

std::string SignInReader::greeting() {
  return telnet_ ? tn_.offer() : std::string();
}

void SignInReader::feed(std::string_view bytes) {
  // The queue is reset only when fully read; otherwise the new bytes join what was typed ahead.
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

bool SignInReader::edit(uint8_t c, size_t max_len, bool secret) {
  // Terminal sequences (cursor and function keys) are skipped whole.
  if (esc_ == Esc::Start) {
    // ESC [ 1 ; 5 C runs to the C: parameters lie below 0x40, and the first byte from 0x40 to 0x7e
    // ends the sequence. After any other second byte, just that byte is dropped.
    esc_ = (c == '[' || c == 'O') ? Esc::Seq : Esc::None;
    return false;
  }
  if (esc_ == Esc::Seq) {
    if (c >= 0x40 && c <= 0x7e) esc_ = Esc::None;
    return false;
  }
  // The mark lasts for one byte. CR ends the line at once, and an LF that follows, even in a later
  // read, is swallowed instead of giving an empty answer.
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
        // A character typed in UTF-8 goes whole.
        size_t start = line_.size() - 1;
        auto continues = [&](size_t i) { return (static_cast<uint8_t>(line_[i]) & 0xc0) == 0x80; };
        while (start > 0 && continues(start) && line_.size() - start < 4) --start;
        const uint8_t lead = static_cast<uint8_t>(line_[start]);
        const size_t len = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 1;
        // If the lead byte does not match the bytes found, only the last byte goes. After 61 c3 a9
        // both c3 and a9 are removed; after 61 e9 only e9 is.
        if (len != line_.size() - start) start = line_.size() - 1;
        while (line_.size() > start) {
          line_.back() = 0;
          line_.pop_back();
        }
        if (!secret) out_ += "\b \b";
      }
      return false;
    case 21:  // Ctrl-U: the whole line goes
      if (!secret)
        for (size_t i = 0; i < line_.size(); ++i) out_ += "\b \b";
      wipe_line();
      return false;
  }
  if (c < 0x20 || c == 0x7f || (c > 0x7e && !secret)) return false;
  if (line_.size() >= max_len || line_.size() >= kMaxSecretBytes) {
    if (secret) overflow_ = true;
    else out_ += '\a';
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
    if (telnet_) {
      const bool data = tn_.take(b);
      out_ += tn_.take_answers();  // in order with the echo
      if (!data) continue;
    }
    ++keys_;
    if (edit(b, max_len, secret)) {
      line.assign(line_);
      // Saved before wipe_line(), which clears overflow_ for the next line.
      overlong_ = overflow_;
      wipe_line();
      return true;
    }
  }
  return false;
}

void SignInReader::wipe_line() {
  overflow_ = false;
  if (!line_.empty()) sodium_memzero(line_.data(), line_.size());
  line_.clear();
}

}  // namespace rb::host
