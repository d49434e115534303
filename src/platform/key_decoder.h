#pragma once
// Turns the bytes a terminal sends for keys into the door's key form: an
// ordinary character, or "\0" + scan code for function and cursor keys.
// Understands the xterm and VT220 forms (F1-F4 as ESC O P..S or ESC [ 11~..14~,
// F7 ESC [ 18~, F10 ESC [ 21~, arrows ESC [ A..D / ESC O A..D, Home/End
// ESC [ H / F or ESC [ 1~ / 4~, Ins/Del/PgUp/PgDn ESC [ 2~ 3~ 5~ 6~, Alt-K
// ESC k). A lone ESC is the ESC key once no follow-up arrives in time.
#include <deque>
#include <string>
#include <string_view>

namespace rb {

class KeyDecoder {
 public:
  // Feeds bytes read from the terminal.
  void feed(std::string_view bytes);
  // The next complete key, or "" when none is complete yet.
  std::string next();
  // A sequence is half-read (an ESC with too little after it).
  bool pending() const;
  // Decides a half-read sequence: a lone ESC becomes the ESC key, anything
  // else unrecognised is dropped.
  void timeout();
  bool empty() const { return buf_.empty() && keys_.empty(); }

 private:
  void decode();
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
}  // namespace scan

inline std::string extended_key(char code) { return std::string(1, '\0') + code; }

}  // namespace rb
