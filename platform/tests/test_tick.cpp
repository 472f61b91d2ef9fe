/*
 * The tick count must move on by about the time slept.
 */
#include "platform/core/Tick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(Tick, AdvancesWithTime) {
  const uint32_t before = platform::GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint32_t elapsed = platform::GetTickCount() - before;  // unsigned: safe across a wrap
  // One less than the 20 slept, to allow for rounding.
  EXPECT_GE(elapsed, 19u);
}
