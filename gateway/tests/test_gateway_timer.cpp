// The simulator's timer of late answers.
#include "gateway/GatewayTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using gateway::GatewayTimer;
using namespace std::chrono_literals;

namespace {

TEST(GatewayTimer, RunsCallsInTimeOrderNotInTheOrderGiven) {
  GatewayTimer timer;
  std::mutex mutex;
  std::condition_variable done;
  std::vector<int> order;
  const auto now = GatewayTimer::Clock::now();
  for (int i : {3, 1, 2}) {
    ASSERT_TRUE(timer.At(now + i * 30ms, [&, i] {
      std::scoped_lock lock(mutex);
      order.push_back(i);
      done.notify_all();
    }));
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, 20s, [&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_GE(GatewayTimer::Clock::now() - now, 90ms);
}

TEST(GatewayTimer, StopDropsWhatWaitsRefusesMoreAndResumeAcceptsAgain) {
  std::atomic<int> ran{0};
  GatewayTimer timer(2);
  ASSERT_TRUE(timer.At(GatewayTimer::Clock::now() + 1h, [&] { ++ran; }));
  ASSERT_TRUE(timer.At(GatewayTimer::Clock::now() + 1h, [&] { ++ran; }));
  EXPECT_FALSE(timer.At(GatewayTimer::Clock::now(), [&] { ++ran; }));  // full
  timer.Stop();
  EXPECT_FALSE(timer.At(GatewayTimer::Clock::now(), [&] { ++ran; }));
  EXPECT_EQ(ran.load(), 0);
  timer.Resume();
  std::atomic<bool> done{false};
  ASSERT_TRUE(timer.At(GatewayTimer::Clock::now(), [&] { done = true; }));
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(done);
}

}  // namespace
