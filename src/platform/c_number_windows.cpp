/*
 * Does the same with the Windows runtime's locale calls; unreadable text gives 0.
 */
#include <locale.h>
#include <stdlib.h>

#include "platform/c_number.h"

namespace rb {

double strtod_c(const char* text) {
  static const _locale_t c_locale = _create_locale(LC_ALL, "C");
  return _strtod_l(text, nullptr, c_locale);
}

}  // namespace rb
