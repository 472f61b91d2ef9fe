#pragma once
#include <locale.h>

#include <cstdarg>
#include <cstddef>

namespace platform {

// Numbers on the wire and in records never follow the process locale: a
// client program that calls setlocale must not change them.
locale_t CLocale();

// strtod in the "C" locale.
double StrToDoubleC(const char* text, char** end);

// vsnprintf in the "C" locale (the calling thread's locale is restored).
int VsnprintfC(char* buffer, size_t size, const char* format, va_list args);

}  // namespace platform
