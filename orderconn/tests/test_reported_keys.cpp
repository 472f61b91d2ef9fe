#include "orderconn/ReportedKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace UFC {
namespace {

AnsiString Key(int i) { return AnsiString(("TSEF0000001" + std::to_string(100000 + i)).c_str()); }

TEST(ReportedKeysTest, AFloodForgetsTheOldestKeysAndStaysWithinItsCount) {
  ReportedKeys keys(3, 1 << 20);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(keys.CheckAndAdd(Key(i))) << i;
  EXPECT_EQ(keys.Count(), 3u);
  EXPECT_EQ(keys.Bytes(), 3u * static_cast<size_t>(Key(0).Length()));
  // The latest reports are still known as duplicates; the oldest are not.
  EXPECT_TRUE(keys.CheckAndAdd(Key(9)));
  EXPECT_TRUE(keys.CheckAndAdd(Key(7)));
  EXPECT_FALSE(keys.Contains(Key(6)));
  EXPECT_FALSE(keys.CheckAndAdd(Key(0)));
  keys.Clear();
  EXPECT_EQ(keys.Count(), 0u);
  EXPECT_FALSE(keys.CheckAndAdd(Key(9)));
}

TEST(ReportedKeysTest, LongKeysAreHeldToTheByteLimit) {
  ReportedKeys keys(1000, 100);
  const std::string long40(40, 'P');
  for (char c = 'a'; c <= 'z'; ++c) keys.CheckAndAdd(AnsiString((long40 + c).c_str()));
  EXPECT_LE(keys.Bytes(), 100u);
  EXPECT_EQ(keys.Count(), 2u);
  EXPECT_TRUE(keys.Contains(AnsiString((long40 + 'z').c_str())));
  // A key longer than the whole limit is still remembered until the next one.
  const AnsiString huge(std::string(500, 'H').c_str());
  EXPECT_FALSE(keys.CheckAndAdd(huge));
  EXPECT_TRUE(keys.CheckAndAdd(huge));
  EXPECT_EQ(keys.Count(), 1u);
}

}  // namespace
}  // namespace UFC
