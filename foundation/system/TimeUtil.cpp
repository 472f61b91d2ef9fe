/*
 * Formats local dates and times, reads the current directory and scales decimals. The functions
 * that take the clock's time pass its fields to the ones that format given values, so both produce
 * the same layouts.
 */
#include "foundation/system/TimeUtil.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/core/LocalTime.h"
#include "platform/core/Tick.h"

namespace UFC {

uint32_t TickCount() { return platform::GetTickCount(); }

char* FormatTimeOf(char* buffer, int hour, int minute, int second, int millisecond, int flag) {
  // 13 bytes hold the longer layout and its NUL: 9:05:07 and 42 ms gives "09:05:07.042", or
  // "090507042" without separators.
  std::snprintf(buffer, 13, flag == 1 ? "%02d:%02d:%02d.%03d" : "%02d%02d%02d%03d", hour, minute, second,
                millisecond);
  return buffer;
}

char* FormatDateOf(char* buffer, int year, int month, int day, int flag) {
  std::snprintf(buffer, 11, flag != 0 ? "%04d/%02d/%02d" : "%04d%02d%02d", year, month, day);
  return buffer;
}

char* FormatTimeBuffer(char* buffer, int flag) {
  std::tm local{};
  int ms = 0;
  platform::GetLocalTimeMs(local, ms);
  return FormatTimeOf(buffer, local.tm_hour, local.tm_min, local.tm_sec, ms, flag);
}

void FormatTime(AnsiString& text, int flag) {
  char buffer[13];
  text = FormatTimeBuffer(buffer, flag);
}

void FormatDate(AnsiString& text, int flag) {
  std::tm local{};
  int ms = 0;
  platform::GetLocalTimeMs(local, ms);
  char buffer[11];
  text = FormatDateOf(buffer, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, flag);
}

AnsiString GetCurrentDir() {
  // No 259-character limit on Linux: a cut path would name another folder.
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a buffer that is too small is worth another try. The size doubles from 4096 and the
    // last attempt is made with 131072 bytes.
    if (errno != ERANGE || buffer.size() > 65536) return AnsiString();
    buffer.resize(buffer.size() * 2);
  }
  return AnsiString(buffer.data());
}

double ScaleDown(int64_t value, int decimals) {
  return static_cast<double>(value) / std::pow(10.0, decimals);
}

int ScaleUp(double value, int decimals) {
  // Makes up for decimals that binary stores slightly low: 1.15 times 100 truncates to 114, but
  // with a bias of 0.001 it is 115.1 and gives 115. It does not round: 1.158 also gives 115.
  const double bias = std::pow(10.0, -(decimals + 1));
  const double scaled = std::pow(10.0, decimals) * (value >= 0 ? value + bias : value - bias);
  // NaN fails both comparisons below and would reach the cast, which is undefined for it, as it is
  // for values out of range.
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0) return INT_MAX;
  if (scaled <= -2147483648.0) return INT_MIN;
  return static_cast<int>(scaled);  // truncation toward zero
}

}  // namespace UFC
