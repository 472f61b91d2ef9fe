/*
 * Keeps a broken-down local time and separate milliseconds, going through time_t only to shift it.
 */
#include "foundation/system/PDateTime.h"

#include "platform/core/LocalTime.h"

namespace UFC {

void PDateTime::SetNow() {
  platform::GetLocalTimeMs(tm_, ms_);
  tm_.tm_isdst = -1;
}

void PDateTime::SetLocal(time_t value) {
  std::tm local{};
  if (localtime_r(&value, &local) != nullptr) tm_ = local;
}

void PDateTime::AddSeconds(int seconds) {
  // mktime normalises its argument in place, so it gets a copy and tm_ changes only once the
  // conversion back succeeds.
  std::tm copy = tm_;
  const time_t base = mktime(&copy);
  const time_t moved = base + seconds;
  std::tm local{};
  if (localtime_r(&moved, &local) != nullptr) tm_ = local;
  tm_.tm_isdst = -1;
}

void PDateTime::ClearTime() {
  tm_.tm_hour = 0;
  tm_.tm_min = 0;
  tm_.tm_sec = 0;
  ms_ = 0;
}

void PDateTime::ClearDate() {
  tm_.tm_mday = 1;
  tm_.tm_mon = 0;
  // tm_year counts from 1900.
  tm_.tm_year = 71;
  tm_.tm_wday = 0;
  tm_.tm_yday = 0;
  tm_.tm_isdst = -1;
  ms_ = 0;
}

void PDateTime::SetTimeOfDayNow() {
  SetNow();
  ClearDate();
}

}  // namespace UFC
