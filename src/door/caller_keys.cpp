/*
 * Times the decoder's half-read sequences, so that next() makes it decide once the deadline drawn
 * from feed()'s time stamps has passed.
 */
#include "door/caller_keys.h"

namespace rb {

void CallerKeys::feed(char byte, double now) {
  const bool was_pending = decoder_.pending();
  decoder_.feed(std::string_view(&byte, 1));
  // Later bytes of the same sequence leave its start alone.
  if (decoder_.pending() && !was_pending) since_ = now;
  last_ = now;
}

double CallerKeys::deadline() const {
  return decoder_.in_sequence() ? last_ + kSequenceWait : since_ + kPause;
}

std::string CallerKeys::next(double now) {
  if (!decoder_.has_key() && decoder_.pending() && now >= deadline()) decoder_.timeout();
  return decoder_.next();
}

double CallerKeys::time_left(double now) const {
  if (!decoder_.pending()) return -1;
  const double left = deadline() - now;
  return left > 0 ? left : 0;
}

}  // namespace rb
