/*
 * Checks the events, threads and locks by running real threads against them. Where a result
 * depends on another thread, a test waits with a generous limit or polls a bounded number of
 * times. A started thread object that does not delete itself is waited for before it goes out of
 * scope, because its body still uses the object until then.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "foundation/threads/PCriticalSection.h"
#include "foundation/threads/PEvent.h"
#include "foundation/threads/PLockObject.h"
#include "foundation/threads/PThread.h"

using namespace UFC;
using Clock = std::chrono::steady_clock;

TEST(PEvent, TimesOutWithoutSet) {
  PEvent e;
  const auto start = Clock::now();
  EXPECT_EQ(e.Wait(1, 0), 0);
  // 100 ms of slack below the one-second limit, so that timer rounding does not fail the test.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
}

// Set leaves both latch_ and signalled_ on. The first Wait clears only the latch, the second takes
// the signal, and the third has nothing left and runs into its limit.
TEST(PEvent, SetThenTwoWaitsBothReturnAtOnce) {
  PEvent e;
  e.Set();
  EXPECT_EQ(e.Wait(1, 0), 1);  // the latch
  EXPECT_EQ(e.Wait(1, 0), 1);  // the still signalled event
  EXPECT_EQ(e.Wait(1, 0), 0);  // both memories used up
}

TEST(PEvent, ResetKeepsTheSignalledEvent) {
  PEvent e;
  e.Set();
  e.Reset();
  EXPECT_EQ(e.Wait(1, 0), 1);
  EXPECT_EQ(e.Wait(1, 0), 0);
}

TEST(PEvent, ZeroSecondsWaitsWithoutLimit) {
  PEvent e;
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    EXPECT_EQ(e.Wait(0, 500), 1);  // the 500 ms are not a limit
    returned = true;
  });
  // Three times the 500 ms passed above, so a Wait that took them as a limit would have returned
  // by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(returned.load());
  e.Set();
  waiter.join();
  EXPECT_TRUE(returned.load());
}

TEST(PEvent, SetFromAnotherThreadWakesAWaiter) {
  PEvent e;
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    e.Set();
  });
  // Either order passes: if Set comes first, the latch answers at once. The 30 seconds only bound
  // a failure.
  EXPECT_EQ(e.Wait(30, 0), 1);
  setter.join();
}

TEST(PEvent, WaiterMayFreeTheEventAsSoonAsItsWaitReturns) {
  // The waiter owns the event and frees it once woken, while the setter may
  // still be on its way out of Set.
  for (int i = 0; i < 2000; ++i) {
    auto* e = new PEvent;
    // The pointer is captured by value, so joining after the delete reads nothing from the freed
    // event. Many rounds give the two threads a chance to meet in different orders.
    std::thread setter([e] { e->Set(); });
    EXPECT_EQ(e->Wait(10, 0), 1);
    delete e;
    setter.join();
  }
}

namespace {

class LoopThread : public PThread {
 public:
  LoopThread() : PThread(0, 0) {}
  std::atomic<int> loops{0};

 protected:
  void Excute() override {
    while (!IsTerminated()) {
      ++loops;
      SleepMs(5);
    }
  }
};

class SelfDeleting : public PThread {
 public:
  explicit SelfDeleting(std::atomic<int>* destroyed) : PThread(1, 0), destroyed_(destroyed) {}
  // Writes through a pointer to the test's own atomic, since a member would be gone with the
  // object.
  ~SelfDeleting() override { destroyed_->store(1); }

 protected:
  void Excute() override {}

 private:
  std::atomic<int>* destroyed_;
};

class Throwing : public PThread {
 protected:
  void Excute() override { throw std::runtime_error("body failed"); }
};

}  // namespace

// A new object starts with finished and stop_ both 1, so a Wait without a Start cannot hang.
TEST(PThread, NeverStartedWaitReturnsAtOnce) {
  LoopThread t;
  EXPECT_EQ(t.Wait(1), 1);
  EXPECT_EQ(t.IsTerminated(), 1);
}

TEST(PThread, RunsUntilStopped) {
  LoopThread t;
  t.Start();
  EXPECT_EQ(t.IsTerminated(), 0);
  // Gives the body up to 1000 sleeps of 5 ms, about five seconds, to show its first loop.
  for (int i = 0; i < 1000 && t.loops.load() == 0; ++i) SleepMs(5);
  EXPECT_GT(t.loops.load(), 0);
  EXPECT_EQ(t.Wait(1), 0);
  t.Stop();
  EXPECT_EQ(t.Wait(0), 1);
  // A second Wait is answered by the finished flag, which stays 1 until the next Start.
  EXPECT_EQ(t.Wait(0), 1);
}

TEST(PThread, StopRightAfterStartIsKept) {
  LoopThread t;
  t.Start();
  t.Stop();
  EXPECT_EQ(t.Wait(10), 1);
}

TEST(PThread, RestartWaitsForTheNewRun) {
  LoopThread t;
  t.Start();
  t.Stop();
  ASSERT_EQ(t.Wait(10), 1);
  t.Start();
  EXPECT_EQ(t.Wait(1), 0);  // the first run's set does not count
  t.Stop();
  EXPECT_EQ(t.Wait(10), 1);
}

TEST(PThread, SelfDeletingThreadDestroysItself) {
  std::atomic<int> destroyed{0};
  (new SelfDeleting(&destroyed))->Start();
  // Polls the flag instead of calling Wait, because the object may be gone as soon as Start is
  // called.
  for (int i = 0; i < 2000 && destroyed.load() == 0; ++i) SleepMs(5);
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(PThread, ExceptionInBodyDoesNotEndTheProcess) {
  Throwing t;
  t.Start();
  EXPECT_EQ(t.Wait(10), 1);
}

TEST(PThread, OwnerMayDeleteRightAfterWait) {
  // The thread's last steps (finished flag, event) outlive the object.
  for (int i = 0; i < 200; ++i) {
    auto* t = new LoopThread();
    t->Start();
    t->Stop();
    ASSERT_EQ(t->Wait(10), 1);
    delete t;
  }
}

TEST(PLockObject, ReleasesOnException) {
  PCriticalSection cs;
  try {
    PLockObject lock(cs);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  // The lock is recursive, so this thread could enter again even if it were still held. Only
  // another thread can show that it was released.
  std::atomic<bool> got{false};
  std::thread other([&] {
    PLockObject lock(cs);
    got = true;
  });
  other.join();
  EXPECT_TRUE(got.load());
}

TEST(PCriticalSection, IsRecursiveAndExcludes) {
  PCriticalSection cs;
  cs.Enter();
  cs.Enter();
  cs.Leave();
  cs.Leave();
  int counter = 0;
  std::thread workers[4];
  for (auto& w : workers) {
    w = std::thread([&] {
      for (int i = 0; i < 10000; ++i) {
        // counter is a plain int: without exclusion, increments could be lost and the sum fall
        // short of 4 * 10000.
        PLockObject lock(&cs);
        ++counter;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, 40000);
}
