#pragma once
// Turns the bytes a terminal sends for keys into the door's key form: an
// ordinary character, or "\0" + PC scan code for function and cursor keys.
// Understands the xterm, VT220, rxvt and Linux console forms: F1-F4 as
// ESC O P..S or ESC [ 11~..14~, F5-F12 as ESC [ 15~..24~, arrows ESC [ A..D or
// ESC O A..D, Home/End ESC [ H / F or ESC [ 1~ / 4~, Ins/Del/PgUp/PgDn
// ESC [ 2~ 3~ 5~ 6~. xterm's modifier parameter (ESC [ 1 ; m P, ESC [ 21 ; m ~)
// gives the PC codes of Shift, Ctrl and Alt with a function key, and Alt with
// a cursor key. Alt also comes as ESC before the key, as "meta sends escape"
// terminals send it (ESC k for Alt-K, ESC ESC [ D for Alt+Left). A lone ESC
// is the ESC key once no follow-up arrives in time.
#include <deque>
#include <string>
#include <string_view>

namespace rb {

class KeyDecoder {
 public:
  // `utf8`: characters above 127 come as UTF-8 and are turned into their
  // code page 437 byte (a local terminal). Off, bytes above 127 are taken as
  // code page 437 already (a caller's link).
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  // Feeds bytes read from the terminal.
  void feed(std::string_view bytes);
  // The next complete key, or "" when none is complete yet.
  std::string next();
  // A sequence is half-read (an ESC with too little after it).
  bool pending() const;
  // The half-read sequence is past its introducer (ESC [ or ESC O, after an
  // Alt's ESC too): a key's sequence is on its way, not a lone ESC.
  bool in_sequence() const;
  // Decides a half-read sequence: a lone ESC (or two) becomes the ESC key,
  // anything else unrecognised is dropped.
  void timeout();
  bool empty() const { return buf_.empty() && keys_.empty(); }
  bool has_key() const { return !keys_.empty(); }

 private:
  void decode();
  bool utf8_;
  std::string buf_;
  std::deque<std::string> keys_;
  bool discarding_ = false;  // inside an overlong sequence, up to its end
};

// Scan codes of the extended keys the door knows.
namespace scan {
constexpr char kF1 = ';', kF2 = '<', kF3 = '=', kF4 = '>', kF5 = '?', kF6 = '@',
               kF7 = 'A', kF8 = 'B', kF9 = 'C', kF10 = 'D', kAltK = '%',
               kUp = 'H', kDown = 'P', kLeft = 'K', kRight = 'M', kHome = 'G',
               kEnd = 'O', kPgUp = 'I', kPgDn = 'Q', kIns = 'R', kDel = 'S',
               kAltLeft = static_cast<char>(155), kAltRight = static_cast<char>(157);
// F1 with Shift, Ctrl and Alt; F2..F10 follow each in order.
constexpr char kShiftF1 = 'T', kCtrlF1 = '^', kAltF1 = 'h';
constexpr char kF11 = static_cast<char>(0x85), kF12 = static_cast<char>(0x86);
}  // namespace scan

inline std::string extended_key(char code) { return std::string(1, '\0') + code; }

}  // namespace rb
