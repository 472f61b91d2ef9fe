#pragma once
#include <ctime>

namespace UFC {

// A local date and time with milliseconds.
class PDateTime {
 public:
  PDateTime() { SetNow(); }

  // The current local time; the daylight-saving flag becomes unknown (-1).
  void SetNow();
  // The local time of a time value (seconds since 1970).
  void SetLocal(time_t value);

  void SetHour(int hour) { tm_.tm_hour = hour; }
  void SetMinute(int minute) { tm_.tm_min = minute; }
  void SetSecond(int second) { tm_.tm_sec = second; }
  void SetMillisecond(int millisecond) { ms_ = millisecond; }

  int Hour() const { return tm_.tm_hour; }
  int Minute() const { return tm_.tm_min; }
  int Second() const { return tm_.tm_sec; }
  int Millisecond() const { return ms_; }
  int Year() const { return tm_.tm_year + 1900; }
  int Month() const { return tm_.tm_mon + 1; }
  int Day() const { return tm_.tm_mday; }

  // Through mktime, so out-of-range fields are normalised first.
  void AddSeconds(int seconds);
  void SubtractSeconds(int seconds) { AddSeconds(-seconds); }
  void AddDays(int days) { AddSeconds(days * 86400); }
  void SubtractDays(int days) { AddSeconds(-days * 86400); }

  void ClearTime();
  // The date part becomes 1 January 1971.
  void ClearDate();
  void SetTimeOfDayNow();

  const std::tm& Tm() const { return tm_; }

 private:
  std::tm tm_{};
  int ms_ = 0;
};

}  // namespace UFC
