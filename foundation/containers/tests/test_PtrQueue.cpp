/*
 * Checks a bounded queue of pointers, built as a ring, that takes items at both ends and gives
 * them out from the head. Items go in by new and leave through Drain or a pop, after which the
 * test deletes them; what is still queued belongs to the queue unless Clear(0) lets it go. The
 * timed calls take seconds, so some tests really wait.
 */
#include "foundation/containers/PtrQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using UFC::PtrQueue;

namespace {

struct Item {
  explicit Item(std::string n, int* deaths = nullptr) : name(std::move(n)), deaths(deaths) {}
  ~Item() {
    if (deaths != nullptr) ++*deaths;
  }
  std::string name;
  int* deaths;
};

// Pops until the queue returns null and joins the names in that order, deleting each item;
// everything queued must therefore come from new.
std::string Drain(PtrQueue<Item>& q) {
  std::string out;
  while (Item* item = q.TryPop()) {
    out += item->name;
    delete item;
  }
  return out;
}

TEST(PtrQueue, FrontInsertionWrapsTheHeadBackwards) {
  PtrQueue<Item> q(3);
  ASSERT_EQ(q.PutBack(new Item("A")), 1);
  ASSERT_EQ(q.PutBack(new Item("B")), 1);
  ASSERT_EQ(q.Head(), 0);
  // The head steps back from 0 to the last of the three slots, 2, so C comes out before A and B.
  ASSERT_EQ(q.PutFront(new Item("C")), 1);
  EXPECT_EQ(q.Head(), 2);
  EXPECT_EQ(q.Count(), 3);
  EXPECT_EQ(Drain(q), "CAB");
}

TEST(PtrQueue, FullQueueRefusesAndKeepsWhatItHolds) {
  PtrQueue<Item> q(2);
  q.PutBack(new Item("A"));
  q.PutBack(new Item("B"));
  // On the stack, as the queue must refuse it: had it been accepted, Drain would delete it.
  Item extra("X");
  EXPECT_EQ(q.PutBack(&extra), 0);
  EXPECT_EQ(q.PutFront(&extra), 0);
  EXPECT_EQ(q.PushBack(&extra, 1), 0);  // waits about a second for room that never comes
  EXPECT_EQ(q.Count(), 2);
  EXPECT_EQ(Drain(q), "AB");
}

TEST(PtrQueue, FrontItemsComeOutNewestFirstAheadOfTheRest) {
  PtrQueue<Item> q(8);
  q.PushBack(new Item("1"), 0);
  q.PushBack(new Item("2"), 0);
  q.PushFront(new Item("a"), 0);
  q.PushFront(new Item("b"), 0);
  EXPECT_EQ(Drain(q), "ba12");
}

TEST(PtrQueue, HeadWrapsForwardAroundTheRing) {
  PtrQueue<Item> q(3);
  std::string out;
  // Ten items pass through three slots, so the positions must wrap several times without losing
  // the order.
  for (int round = 0; round < 5; ++round) {
    q.PutBack(new Item(std::to_string(round)));
    q.PutBack(new Item("-"));
    out += Drain(q);
  }
  EXPECT_EQ(out, "0-1-2-3-4-");
}

TEST(PtrQueue, PopOnAnEmptyQueueTimesOutWithNull) {
  PtrQueue<Item> q(4);
  EXPECT_EQ(q.Pop(1), nullptr);
  q.PutBack(new Item("A"));
  Item* item = q.Pop(1);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->name, "A");
  delete item;
}

// A consumer asked to stop is not left waiting out its time-out; what is
// queued still comes out, and after Resume an empty queue waits again.
TEST(PtrQueue, AnInterruptEndsAPopsWaitUntilResume) {
  PtrQueue<Item> q(4);
  const auto start = std::chrono::steady_clock::now();
  std::thread waiter([&] { EXPECT_EQ(q.Pop(60), nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // most likely waiting by now; either way it must end
  q.Interrupt();
  waiter.join();
  EXPECT_EQ(q.Pop(60), nullptr);  // still interrupted: no wait at all
  // The bound is half of one time-out, so it fails if either of the two pops waited its 60
  // seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  q.PutBack(new Item("A"));
  Item* item = q.Pop(60);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->name, "A");
  delete item;
  q.Resume();
  EXPECT_EQ(q.Pop(1), nullptr);  // waits its second again
  // Slightly under the one second asked for, which leaves room for timer inaccuracy.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST(PtrQueue, DestroyingOrClearingDestroysWhatIsHeld) {
  int deaths = 0;
  {
    PtrQueue<Item> q(4);
    q.PutBack(new Item("A", &deaths));
    q.PutBack(new Item("B", &deaths));
  }
  EXPECT_EQ(deaths, 2);
  PtrQueue<Item> q(4);
  Item kept("K", &deaths);
  q.PutBack(&kept);
  // With 0 the queue forgets its items without deleting them, which the stack item kept relies on.
  q.Clear(0);
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(q.Count(), 0);
}

}  // namespace
