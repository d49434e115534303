#include "door/caller_keys.h"

namespace rb {

namespace {

// Seconds from `since` to `now`, both times of day, across midnight too.
double elapsed(double since, double now) {
  const double d = now - since;
  return d < 0 ? d + 86400 : d;
}

}  // namespace

void CallerKeys::feed(char byte, double now) {
  const bool was_pending = decoder_.pending();
  decoder_.feed(std::string_view(&byte, 1));
  if (decoder_.pending() && !was_pending) since_ = now;
}

std::string CallerKeys::next(double now) {
  if (!decoder_.has_key() && decoder_.pending() && elapsed(since_, now) >= kPause) decoder_.timeout();
  return decoder_.next();
}

double CallerKeys::time_left(double now) const {
  if (!decoder_.pending()) return -1;
  const double left = kPause - elapsed(since_, now);
  return left > 0 ? left : 0;
}

}  // namespace rb
