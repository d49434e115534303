#include "platform/key_decoder.h"

#include <cstdint>

#include "platform/cp437.h"

namespace rb {

namespace {

constexpr char kEsc = 0x1b;
// A sequence that has not ended by this length is no key; it is dropped so a
// stuck or hostile stream cannot grow the buffer.
constexpr size_t kMaxSequence = 32;

// PC scan codes for Alt with a letter, A to Z.
constexpr uint8_t kAltLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::string ext(uint8_t code) { return extended_key(static_cast<char>(code)); }

// The key for a final byte that names a cursor or function key by letter
// (ESC [ A, ESC O P ...); "" when it names none. `alt` is set for the
// Alt modifier (parameter 3).
std::string letter_key(char final, bool alt) {
  switch (final) {
    case 'A': return ext(scan::kUp);
    case 'B': return ext(scan::kDown);
    case 'C': return ext(alt ? static_cast<uint8_t>(scan::kAltRight) : scan::kRight);
    case 'D': return ext(alt ? static_cast<uint8_t>(scan::kAltLeft) : scan::kLeft);
    case 'H': return ext(scan::kHome);
    case 'F': return ext(scan::kEnd);
    case 'P': return ext(scan::kF1);
    case 'Q': return ext(scan::kF2);
    case 'R': return ext(scan::kF3);
    case 'S': return ext(scan::kF4);
    case 'Z': return ext(0x0F);  // Shift-Tab
    default: return {};
  }
}

// ESC [ n ~ forms.
std::string tilde_key(int n) {
  switch (n) {
    case 1: case 7: return ext(scan::kHome);
    case 2: return ext(scan::kIns);
    case 3: return ext(scan::kDel);
    case 4: case 8: return ext(scan::kEnd);
    case 5: return ext(scan::kPgUp);
    case 6: return ext(scan::kPgDn);
    case 11: return ext(scan::kF1);
    case 12: return ext(scan::kF2);
    case 13: return ext(scan::kF3);
    case 14: return ext(scan::kF4);
    case 15: return ext(scan::kF5);
    case 17: return ext(scan::kF6);
    case 18: return ext(scan::kF7);
    case 19: return ext(scan::kF8);
    case 20: return ext(scan::kF9);
    case 21: return ext(scan::kF10);
    case 23: return ext(0x85);  // F11
    case 24: return ext(0x86);  // F12
    default: return {};
  }
}

// Keypad keys in application mode (ESC O p .. y and friends): the door uses
// the digits 8, 2, 4, 6 to move, so they arrive as the digits.
std::string keypad_key(char final) {
  if (final >= 'p' && final <= 'y') return std::string(1, static_cast<char>('0' + (final - 'p')));
  switch (final) {
    case 'M': return "\r";
    case 'j': return "*";
    case 'k': return "+";
    case 'l': return ",";
    case 'm': return "-";
    case 'n': return ".";
    case 'o': return "/";
    default: return {};
  }
}

// Alt with a printable key: its PC scan code, or "" when it has none.
std::string alt_key(char c) {
  if (c >= 'a' && c <= 'z') return ext(kAltLetters[c - 'a']);
  if (c >= 'A' && c <= 'Z') return ext(kAltLetters[c - 'A']);
  if (c >= '1' && c <= '9') return ext(static_cast<uint8_t>(0x78 + (c - '1')));
  if (c == '0') return ext(0x81);
  return {};
}

struct Params {
  int first = -1;   // first number, -1 when absent
  int second = -1;  // second number (the xterm modifier), -1 when absent
};

Params parse_params(std::string_view p) {
  Params out;
  int* slot = &out.first;
  int count = 0;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      if (*slot < 0) *slot = 0;
      if (*slot < 10000) *slot = *slot * 10 + (c - '0');
    } else if (c == ';') {
      if (++count == 1) {
        slot = &out.second;
      } else {
        return out;
      }
    }
  }
  return out;
}

// Length of a complete UTF-8 character starting at s[0] (a lead byte), 0 when
// more bytes are needed, -1 when it is malformed.
int utf8_length(std::string_view s) {
  uint8_t lead = static_cast<uint8_t>(s[0]);
  int len = lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
          : lead >= 0xF0 && lead < 0xF5 ? 4 : -1;
  if (len < 0) return -1;
  for (int k = 1; k < len; ++k) {
    if (static_cast<size_t>(k) >= s.size()) return 0;
    if ((static_cast<uint8_t>(s[k]) & 0xC0) != 0x80) return -1;
  }
  return len;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  buf_.append(bytes);
  decode();
}

std::string KeyDecoder::next() {
  if (keys_.empty()) return {};
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

bool KeyDecoder::pending() const { return !buf_.empty() || discarding_; }

void KeyDecoder::timeout() {
  // What decode() leaves behind is one unfinished item: a lone ESC is the
  // ESC key, a sequence or character cut short is dropped.
  if (buf_ == std::string(1, kEsc)) keys_.emplace_back(1, kEsc);
  buf_.clear();
  discarding_ = false;
}

void KeyDecoder::decode() {
  size_t i = 0;
  auto emit = [&](std::string key, size_t used) {
    if (!key.empty()) keys_.push_back(std::move(key));
    i += used;
  };
  while (i < buf_.size()) {
    std::string_view rest(buf_.data() + i, buf_.size() - i);
    uint8_t b = static_cast<uint8_t>(rest[0]);

    if (discarding_) {
      // Parameter bytes and the final byte belong to the dropped sequence;
      // anything else ends it (a control byte, a new ESC) and is decoded.
      const bool inside = b >= 0x20 && b <= 0x3F;
      const bool final = b >= 0x40 && b <= 0x7E;
      if (!inside) discarding_ = false;
      emit({}, inside || final ? 1 : 0);
      continue;
    }
    if (b != static_cast<uint8_t>(kEsc)) {
      if (b == 0) {
        emit({}, 1);  // a NUL would read as half an extended key
      } else if (b == 127) {
        emit("\b", 1);  // the backspace key of most terminals
      } else if (b < 0x80) {
        emit(std::string(1, static_cast<char>(b)), 1);
      } else {
        int len = utf8_length(rest);
        if (len == 0) break;  // wait for the rest of the character
        if (len < 0) {
          emit(std::string(1, static_cast<char>(b)), 1);  // a CP437 terminal's byte
        } else {
          std::string c = utf8_to_cp437(rest.substr(0, static_cast<size_t>(len)));
          emit(c == "?" ? std::string() : c, static_cast<size_t>(len));
        }
      }
      continue;
    }

    if (rest.size() < 2) break;  // a lone ESC so far
    char kind = rest[1];
    if (kind == '[' || kind == 'O') {
      // Linux console F1-F5: ESC [ [ A..E
      if (kind == '[' && rest.size() >= 3 && rest[2] == '[') {
        if (rest.size() < 4) break;
        char f = rest[3];
        emit(f >= 'A' && f <= 'E' ? ext(static_cast<uint8_t>(scan::kF1 + (f - 'A'))) : std::string(), 4);
        continue;
      }
      size_t j = 2;
      while (j < rest.size() && static_cast<uint8_t>(rest[j]) >= 0x20 &&
             static_cast<uint8_t>(rest[j]) <= 0x3F)
        ++j;
      if (j >= rest.size()) {
        if (rest.size() > kMaxSequence) {
          // Too long for any key: forget it and skip the rest of it.
          discarding_ = true;
          emit({}, rest.size());
          continue;
        }
        break;  // the sequence has not ended yet
      }
      char final = rest[j];
      uint8_t fb = static_cast<uint8_t>(final);
      if (fb < 0x40 || fb > 0x7E) {
        // Not a sequence after all (a control byte inside it): drop what
        // came before and decode the byte on its own.
        emit({}, j);
        continue;
      }
      Params p = parse_params(rest.substr(2, j - 2));
      std::string key;
      if (final == '~') {
        if (kind == '[') key = tilde_key(p.first);
      } else {
        // xterm modifiers: 1 + (1 shift, 2 alt, 4 ctrl); Alt matters for
        // the line editor's Alt+Left and Alt+Right.
        bool alt = p.second > 1 && ((p.second - 1) & 2);
        key = letter_key(final, alt);
        if (key.empty() && kind == 'O') key = keypad_key(final);
      }
      emit(key, j + 1);
      continue;
    }
    if (kind == kEsc) {
      // ESC ESC: the first is a key of its own.
      emit(std::string(1, kEsc), 1);
      continue;
    }
    emit(alt_key(kind), 2);
  }
  buf_.erase(0, i);
}

}  // namespace rb
