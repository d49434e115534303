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

// The modifiers held with a key, from xterm's parameter: 1 + (1 Shift,
// 2 Alt, 4 Ctrl, 8 Meta). Meta counts as Alt.
struct Mods {
  bool shift = false, alt = false, ctrl = false;
};

Mods mods_from(int param) {
  if (param < 2) return {};
  const int bits = param - 1;
  return {(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

// F1..F12 with its modifier, as a PC keyboard gives it: Alt wins over Ctrl,
// Ctrl over Shift.
std::string function_key(int n, Mods m) {
  if (n >= 1 && n <= 10) {
    const char base = m.alt ? scan::kAltF1 : m.ctrl ? scan::kCtrlF1 : m.shift ? scan::kShiftF1 : scan::kF1;
    return ext(static_cast<uint8_t>(base + (n - 1)));
  }
  if (n == 11 || n == 12) {
    const uint8_t base = m.alt ? 0x8B : m.ctrl ? 0x89 : m.shift ? 0x87 : 0x85;
    return ext(static_cast<uint8_t>(base + (n - 11)));
  }
  return {};
}

// A cursor or editing key. Alt gives the PC's Alt code (Alt+Left 155 ...);
// Shift and Ctrl give the plain key, since the PC's Ctrl codes would read as
// other keys to the door (Ctrl+Left is the lower-case form of Del).
std::string cursor_key(char code, Mods m) {
  if (!m.alt) return ext(static_cast<uint8_t>(code));
  switch (code) {
    case scan::kUp: return ext(0x98);
    case scan::kDown: return ext(0xA0);
    case scan::kLeft: return ext(static_cast<uint8_t>(scan::kAltLeft));
    case scan::kRight: return ext(static_cast<uint8_t>(scan::kAltRight));
    case scan::kHome: return ext(0x97);
    case scan::kEnd: return ext(0x9F);
    case scan::kPgUp: return ext(0x99);
    case scan::kPgDn: return ext(0xA1);
    case scan::kIns: return ext(0xA2);
    case scan::kDel: return ext(0xA3);
    default: return {};
  }
}

// The key for a final byte that names a cursor or function key by letter
// (ESC [ A, ESC O P ...); "" when it names none.
std::string letter_key(char final, Mods m) {
  switch (final) {
    case 'A': case 'a': return cursor_key(scan::kUp, m);  // a..d: rxvt's Shift and Ctrl arrows
    case 'B': case 'b': return cursor_key(scan::kDown, m);
    case 'C': case 'c': return cursor_key(scan::kRight, m);
    case 'D': case 'd': return cursor_key(scan::kLeft, m);
    case 'H': return cursor_key(scan::kHome, m);
    case 'F': return cursor_key(scan::kEnd, m);
    case 'P': return function_key(1, m);
    case 'Q': return function_key(2, m);
    case 'R': return function_key(3, m);
    case 'S': return function_key(4, m);
    case 'Z': return ext(0x0F);  // Shift-Tab
    default: return {};
  }
}

// ESC [ n ~ forms (and rxvt's ESC [ n ^, @, $).
std::string tilde_key(int n, Mods m) {
  switch (n) {
    case 1: case 7: return cursor_key(scan::kHome, m);
    case 2: return cursor_key(scan::kIns, m);
    case 3: return cursor_key(scan::kDel, m);
    case 4: case 8: return cursor_key(scan::kEnd, m);
    case 5: return cursor_key(scan::kPgUp, m);
    case 6: return cursor_key(scan::kPgDn, m);
    case 11: case 12: case 13: case 14: case 15: return function_key(n - 10, m);
    case 17: case 18: case 19: case 20: case 21: return function_key(n - 11, m);
    case 23: case 24: return function_key(n - 12, m);
    // 25..34 are VT220's F13..F20, which rxvt and the Linux console send for
    // shifted keys, each in its own way: no PC key, so nothing.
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

bool KeyDecoder::in_sequence() const {
  if (discarding_) return true;
  if (buf_.size() < 2 || buf_[0] != kEsc) return false;
  const size_t k = buf_[1] == kEsc ? 2 : 1;
  return buf_.size() > k && (buf_[k] == '[' || buf_[k] == 'O');
}

void KeyDecoder::timeout() {
  // What decode() leaves behind is one unfinished item: a lone ESC is the
  // ESC key (two of them, two keys), a sequence or character cut short is
  // dropped.
  if (buf_ == std::string(1, kEsc)) keys_.emplace_back(1, kEsc);
  if (buf_ == std::string(2, kEsc)) keys_.insert(keys_.end(), 2, std::string(1, kEsc));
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
      } else if (b < 0x80 || !utf8_) {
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
    // ESC before a key's own sequence is Alt with that key (ESC ESC [ D is
    // Alt+Left); `lead` counts that extra ESC.
    size_t lead = 0;
    if (rest[1] == kEsc) {
      if (rest.size() < 3) break;  // ESC ESC: an Alt key may follow
      if (rest[2] != '[' && rest[2] != 'O') {
        emit(std::string(1, kEsc), 1);  // the first ESC is a key of its own
        continue;
      }
      lead = 1;
    }
    const std::string_view seq = rest.substr(lead);
    const char kind = seq[1];
    if (kind == '[' || kind == 'O') {
      Mods alt;
      alt.alt = lead > 0;
      // Linux console F1-F5: ESC [ [ A..E
      if (kind == '[' && seq.size() >= 3 && seq[2] == '[') {
        if (seq.size() < 4) break;
        const char f = seq[3];
        emit(f >= 'A' && f <= 'E' ? function_key(f - 'A' + 1, alt) : std::string(), lead + 4);
        continue;
      }
      // Parameter bytes; rxvt's "$" (Shift) ends a sequence as a final would.
      size_t j = 2;
      while (j < seq.size() && static_cast<uint8_t>(seq[j]) >= 0x20 &&
             static_cast<uint8_t>(seq[j]) <= 0x3F && seq[j] != '$')
        ++j;
      if (j >= seq.size()) {
        if (seq.size() > kMaxSequence) {
          // Too long for any key: forget it and skip the rest of it.
          discarding_ = true;
          emit({}, rest.size());
          continue;
        }
        break;  // the sequence has not ended yet
      }
      const char final = seq[j];
      const uint8_t fb = static_cast<uint8_t>(final);
      if (final != '$' && (fb < 0x40 || fb > 0x7E)) {
        // Not a sequence after all (a control byte inside it): drop what
        // came before and decode the byte on its own.
        emit({}, lead + j);
        continue;
      }
      const Params p = parse_params(seq.substr(2, j - 2));
      std::string key;
      if (final == '~' || final == '^' || final == '@' || final == '$') {
        Mods m = final == '~' ? mods_from(p.second) : Mods{};
        if (final == '$') m.shift = true;
        if (final == '^' || final == '@') m.ctrl = true;
        m.alt = m.alt || alt.alt;
        if (kind == '[') key = tilde_key(p.first, m);
      } else {
        // The modifier is the second number (ESC [ 1 ; 2 P), or the only one
        // in older xterms' ESC O 2 P.
        Mods m = mods_from(p.second >= 0 ? p.second : p.first);
        m.alt = m.alt || alt.alt;
        key = letter_key(final, m);
        if (key.empty() && kind == 'O' && !m.alt) key = keypad_key(final);
      }
      emit(key, lead + j + 1);
      continue;
    }
    if (static_cast<uint8_t>(kind) < 0x20) {
      emit(std::string(1, kEsc), 1);  // ESC, then Enter or another control key
      continue;
    }
    emit(alt_key(kind), 2);
  }
  buf_.erase(0, i);
}

}  // namespace rb
