/*
 * Parses through one "C" locale object, made on the first call and kept.
 */
#include <locale.h>
#include <stdlib.h>

#include "platform/c_number.h"

namespace rb {

double strtod_c(const char* text) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(text, nullptr, c_locale);
}

}  // namespace rb
