#pragma once
#include <cstdint>

#include "foundation/text/AnsiString.h"

namespace UFC {

// Milliseconds since an unspecified start (monotonic); wraps after ~49.7 days.
uint32_t TickCount();

// The local time: flag 1 "hh:mm:ss.mmm" (12 characters), any other flag
// "hhmmssmmm" (9 digits).
void FormatTime(AnsiString& text, int flag = 1);
// The same into a buffer of at least 13 bytes; returns the buffer.
char* FormatTimeBuffer(char* buffer, int flag = 1);
// The local date: non-zero flag "yyyy/mm/dd", flag 0 "yyyymmdd".
void FormatDate(AnsiString& text, int flag = 1);

// The formatting of the two above for a given time (buffers of 13 and 11 bytes).
char* FormatTimeOf(char* buffer, int hour, int minute, int second, int millisecond, int flag);
char* FormatDateOf(char* buffer, int year, int month, int day, int flag);

// The current directory; the empty string when it cannot be read.
AnsiString GetCurrentDir();

// value / 10^decimals.
double ScaleDown(int64_t value, int decimals);
// 10^decimals × (value ± a tenth of the last digit), truncated toward zero;
// results outside the 32-bit range are clamped to it.
int ScaleUp(double value, int decimals);

}  // namespace UFC
