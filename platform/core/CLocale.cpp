/*
 * Parses and prints numbers through one "C" locale object, created on first use and never freed.
 */
#include "platform/core/CLocale.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

double StrToDoubleC(const char* text, char** end) { return strtod_l(text, end, CLocale()); }

int VsnprintfC(char* buffer, size_t size, const char* format, va_list args) {
  // uselocale affects this thread alone, so others keep their locale.
  const locale_t previous = uselocale(CLocale());
  const int n = std::vsnprintf(buffer, size, format, args);
  uselocale(previous);
  return n;
}

}  // namespace platform
