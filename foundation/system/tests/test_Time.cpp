/*
 * Checks time and date formatting, fixed-point scaling, the working directory, the tick counter
 * and PDateTime arithmetic. Formatting is tested twice: fixed fields against exact text, and the
 * current clock by its shape alone, since its value changes. The PDateTime cases share a fixture
 * that switches the process to UTC before a test and puts the old zone back afterwards, so that
 * epoch seconds map to known calendar fields.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "foundation/system/PDateTime.h"
#include "foundation/system/TimeUtil.h"

using namespace UFC;

TEST(TimeText, FixedTimesAndDates) {
  // Twelve characters of "09:05:03.007" and the terminator.
  char buf[13];
  EXPECT_STREQ(FormatTimeOf(buf, 9, 5, 3, 7, 1), "09:05:03.007");
  EXPECT_STREQ(FormatTimeOf(buf, 9, 5, 3, 7, 0), "090503007");
  EXPECT_STREQ(FormatTimeOf(buf, 9, 5, 3, 7, 2), "090503007");
  char date[11];
  EXPECT_STREQ(FormatDateOf(date, 2011, 3, 7, 1), "2011/03/07");
  EXPECT_STREQ(FormatDateOf(date, 2011, 3, 7, 0), "20110307");
}

TEST(TimeText, CurrentTimeAndDateShapes) {
  AnsiString t;
  FormatTime(t, 1);
  EXPECT_TRUE(std::regex_match(SafeStr(t), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)"))) << SafeStr(t);
  FormatTime(t, 0);
  EXPECT_TRUE(std::regex_match(SafeStr(t), std::regex(R"(\d{9})"))) << SafeStr(t);
  FormatDate(t, 1);
  EXPECT_TRUE(std::regex_match(SafeStr(t), std::regex(R"(\d{4}/\d\d/\d\d)"))) << SafeStr(t);
  FormatDate(t, 0);
  EXPECT_TRUE(std::regex_match(SafeStr(t), std::regex(R"(\d{8})"))) << SafeStr(t);
}

TEST(Scale, Table) {
  struct Case {
    double value;
    int decimals;
    int scaled;
  };
  // 0.29 * 100 is slightly below 29 in binary, so plain truncation would give 28, yet 12.345 must
  // still give 1234. Results outside int stop at its limits.
  const Case cases[] = {
      {12.345, 2, 1234}, {0.29, 2, 29}, {-1.5, 0, -1}, {100.0, 0, 100}, {0.1, 1, 1},
      {-0.29, 2, -29},   {0.0, 3, 0},   {1e12, 2, 2147483647}, {-1e12, 2, -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleUp(c.value, c.decimals), c.scaled) << c.value << "/" << c.decimals;
  EXPECT_DOUBLE_EQ(ScaleDown(1234, 2), 12.34);
  EXPECT_DOUBLE_EQ(ScaleDown(-5, 0), -5.0);
}

TEST(CurrentDir, MatchesGetcwd) {
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(GetCurrentDir(), buf);
}

TEST(TickCount, Advances) {
  const uint32_t a = TickCount();
  usleep(20000);
  // Unsigned subtraction stays right if the counter wraps between the calls; 15 leaves slack below
  // the 20 ms sleep.
  EXPECT_GE(TickCount() - a, 15u);
}

class PDateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer getenv returned; had_ tells an unset TZ
    // from an empty one.
    saved_ = tz != nullptr ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(PDateTimeTest, DayArithmeticCrossesMonths) {
  PDateTime d;
  d.SetLocal(1298973600);  // 2011-03-01 10:00:00 UTC
  d.SetMillisecond(250);
  d.SubtractDays(1);
  EXPECT_EQ(d.Year(), 2011);
  EXPECT_EQ(d.Month(), 2);
  EXPECT_EQ(d.Day(), 28);
  EXPECT_EQ(d.Hour(), 10);
  EXPECT_EQ(d.Millisecond(), 250);
  // 365 days from 2011-02-28 reach 2012-02-28, and the 366th lands on the leap day.
  d.AddDays(366);
  EXPECT_EQ(d.Year(), 2012);
  EXPECT_EQ(d.Month(), 2);
  EXPECT_EQ(d.Day(), 29);  // leap day
  d.AddSeconds(14 * 3600);
  EXPECT_EQ(d.Month(), 3);
  EXPECT_EQ(d.Day(), 1);
  EXPECT_EQ(d.Hour(), 0);
  d.SubtractSeconds(1);
  EXPECT_EQ(d.Day(), 29);
  EXPECT_EQ(d.Second(), 59);
}

TEST_F(PDateTimeTest, SettersNormaliseOnArithmetic) {
  PDateTime d;
  d.SetLocal(1298973600);
  d.SetHour(25);  // normalised by the next arithmetic
  // Adding zero still normalises: hour 25 on 1 March becomes 01:00 on 2 March.
  d.AddSeconds(0);
  EXPECT_EQ(d.Day(), 2);
  EXPECT_EQ(d.Hour(), 1);
}

TEST_F(PDateTimeTest, ClearTimeAndDate) {
  PDateTime d;
  d.SetLocal(1298973600);
  d.SetMinute(30);
  d.SetMillisecond(999);
  d.ClearTime();
  EXPECT_EQ(d.Hour(), 0);
  EXPECT_EQ(d.Minute(), 0);
  EXPECT_EQ(d.Millisecond(), 0);
  EXPECT_EQ(d.Day(), 1);
  d.SetHour(9);
  d.ClearDate();
  EXPECT_EQ(d.Year(), 1971);
  EXPECT_EQ(d.Month(), 1);
  EXPECT_EQ(d.Day(), 1);
  EXPECT_EQ(d.Hour(), 9);
  // A negative tm_isdst leaves it to mktime to determine daylight saving.
  EXPECT_EQ(d.Tm().tm_isdst, -1);
  d.SetTimeOfDayNow();
  EXPECT_EQ(d.Year(), 1971);
  PDateTime now;
  EXPECT_GE(now.Year(), 2024);
  EXPECT_EQ(now.Tm().tm_isdst, -1);
}
