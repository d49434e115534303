#pragma once
// The caller's keys. A caller's terminal sends a cursor or function key as a
// sequence of bytes (ESC [ A); the bytes the link hands over are decoded into
// whole keys here, so that no sequence ever reaches the game as the letters
// inside it. A lone ESC stays the ESC key once nothing has followed it for
// a pause.
#include <string>

#include "platform/key_decoder.h"

namespace rb {

class CallerKeys {
 public:
  // The pause after an ESC before it counts as the ESC key. A terminal
  // writes a key's sequence at once, but a network may still deliver it in
  // pieces (a retransmitted segment, a slow modem leg at 300 baud takes a
  // tenth of a second for three bytes); half a second covers that, and the
  // game gives a caller's ESC no meaning that a short delay could spoil.
  static constexpr double kPause = 0.5;
  // Once ESC [ or ESC O has come, the rest of the key is on its way: it is
  // waited for this long from its last byte, so that a key split across a
  // slow network still arrives whole (ESC [ then B 0.8 s later is Down, not
  // an ESC and the letters [ and B).
  static constexpr double kSequenceWait = 2.0;

  // One received byte at `now` (seconds on the steady clock).
  void feed(char byte, double now);
  // The next whole key: a character, or "\0" + scan code; "" when none is
  // complete. A half-read sequence that has stood for the pause is decided.
  std::string next(double now);
  // Seconds from `now` until a half-read sequence is decided; -1 when none
  // is waiting.
  double time_left(double now) const;
  // A whole key is waiting to be taken.
  bool has_key() const { return decoder_.has_key(); }

 private:
  double deadline() const;
  KeyDecoder decoder_{false};  // the link hands over code page 437 bytes
  double since_ = 0;           // when the half-read sequence began
  double last_ = 0;            // when its last byte came
};

}  // namespace rb
