/*
 * Tests the window message queue, where posts may come from any thread but are handled on the
 * thread that created the window. The fixture registers a window class for each test, and its
 * window procedure records what arrives in a shared log that the tests inspect after pumping.
 * Payloads on the heap have one owner at a time: the poster until a post succeeds, then the queue,
 * and finally either the window procedure or the discard callback. The later tests cover the
 * descriptor, filters, blocking waits and the queue's limit.
 */
#include "platform/win/WinUser.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the test window procedure saw, with the thread it ran on.
struct Seen {
  // Held by the window procedure while it writes. The tests read without it, after pumping or
  // joining.
  std::mutex mutex;
  std::vector<std::pair<UINT, LPARAM>> messages;
  std::vector<DWORD> threads;
  int destroys = 0;
};
// The window procedure is a plain function without access to the fixture, so SetUp points this at
// the running test's log.
Seen* gSeen = nullptr;
std::atomic<int> gDiscarded{0};

// WM_DESTROY is counted apart from the log, so that closing a window does not disturb the message
// counts the tests expect.
LRESULT TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::scoped_lock lock(gSeen->mutex);
  if (message == WM_DESTROY) {
    ++gSeen->destroys;
    return 0;
  }
  gSeen->messages.emplace_back(message, lParam);
  gSeen->threads.push_back(GetCurrentThreadId());
  // WM_USER + 1 is the message that carries a heap integer; once delivered, it is freed here.
  if (message == WM_USER + 1) delete reinterpret_cast<int*>(lParam);
  return 0;
}

// Runs in place of the window procedure for a message that will not be delivered. It frees the
// payload and counts, so a test can tell that each one was released.
void DiscardInt(UINT, WPARAM, LPARAM lParam) {
  delete reinterpret_cast<int*>(lParam);
  ++gDiscarded;
}

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen = &seen_;
    gDiscarded = 0;
    // The test's own name keeps its class apart from those of other tests.
    className_ = "TestWin_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = className_.c_str();
    ASSERT_NE(RegisterClassEx(&wc), 0);
  }
  // The result is ignored because a test may already have unregistered the class itself.
  void TearDown() override { UnregisterClass(className_.c_str(), nullptr); }

  HWND MakeWindow() {
    return CreateWindowEx(0, className_.c_str(), "Qarn", WS_OVERLAPPEDWINDOW, 10, 10, 100, 100, HWND_MESSAGE,
                          nullptr, nullptr, nullptr);
  }
  // Peeking does not wait, so this returns once the queue is empty.
  void PumpAll() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }

  Seen seen_;
  std::string className_;
};

TEST_F(MessageQueueTest, PostsFromOtherThreadsRunOnTheOwningThreadInOrder) {
  HWND hwnd = MakeWindow();
  ASSERT_NE(hwnd, nullptr);
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(PostMessage(hwnd, WM_USER + 2, 0, i));
  });
  // Joining before the pump means that all 100 messages are waiting, so the log shows their order
  // without any timing involved.
  poster.join();
  PumpAll();
  ASSERT_EQ(seen_.messages.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen_.messages[i].second, i);
  for (DWORD t : seen_.threads) EXPECT_EQ(t, GetCurrentThreadId());
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(MessageQueueTest, NothingArrivesUntilTheOwnerPumps) {
  HWND hwnd = MakeWindow();
  ASSERT_TRUE(PostMessage(hwnd, WM_USER + 2, 0, 1));
  ASSERT_TRUE(PostMessage(hwnd, WM_USER + 3, 0, 2));
  // Posting must not call the window procedure directly, even from the owning thread.
  EXPECT_TRUE(seen_.messages.empty());
  PumpAll();
  ASSERT_EQ(seen_.messages.size(), 2u);
  EXPECT_EQ(seen_.messages[0].first, static_cast<UINT>(WM_USER + 2));
  EXPECT_EQ(seen_.messages[1].first, static_cast<UINT>(WM_USER + 3));
  DestroyWindow(hwnd);
}

TEST_F(MessageQueueTest, DestroyingAWindowDiscardsWhatIsQueuedAndRefusesLaterPosts) {
  HWND hwnd = MakeWindow();
  HWND other = MakeWindow();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostMessageWithDiscard(hwnd, WM_USER + 1, 0, reinterpret_cast<LPARAM>(new int(i)), DiscardInt));
  ASSERT_TRUE(PostMessage(other, WM_USER + 2, 0, 7));
  // Destroying the window has to release its three queued payloads through the callback before it
  // returns, as no later pump would find them.
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(gDiscarded.load(), 3);
  EXPECT_EQ(seen_.destroys, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  int* payload = new int(9);
  EXPECT_FALSE(PostMessageWithDiscard(hwnd, WM_USER + 1, 0, reinterpret_cast<LPARAM>(payload), DiscardInt));
  delete payload;  // a failed post leaves the payload with the caller
  PumpAll();
  ASSERT_EQ(seen_.messages.size(), 1u);  // the other window's message survives
  EXPECT_EQ(seen_.messages[0].second, 7);
  DestroyWindow(other);
}

// Once taken, the message is no longer in the queue, so destroying the window cannot discard it.
// The dispatch must notice that the window is gone and call the callback the message carries.
TEST_F(MessageQueueTest, AMessageTakenBeforeItsWindowWentIsDiscardedWhenDispatched) {
  HWND hwnd = MakeWindow();
  ASSERT_TRUE(PostMessageWithDiscard(hwnd, WM_USER + 1, 0, reinterpret_cast<LPARAM>(new int(1)), DiscardInt));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(hwnd);
  DispatchMessage(&msg);
  EXPECT_EQ(gDiscarded.load(), 1);
  EXPECT_TRUE(seen_.messages.empty());
}

TEST_F(MessageQueueTest, OnlyTheOwningThreadDispatchesOrDestroys) {
  HWND hwnd = MakeWindow();
  std::thread other([&] {
    EXPECT_FALSE(DestroyWindow(hwnd));
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = WM_USER + 1;
    msg.lParam = reinterpret_cast<LPARAM>(new int(5));
    // The message is built by hand, so the callback has to be set here for the payload to be
    // freed.
    msg.discard = DiscardInt;
    DispatchMessage(&msg);  // not its window: freed, not handled
  });
  other.join();
  EXPECT_EQ(gDiscarded.load(), 1);
  EXPECT_TRUE(seen_.messages.empty());
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(DestroyWindow(hwnd));
}

TEST_F(MessageQueueTest, AThreadThatEndsTakesItsWindowsAndDiscardsItsQueue) {
  HWND hwnd = nullptr;
  std::atomic<bool> posted{false};
  // The thread ends without pumping or destroying its window, so both the window and the two
  // queued payloads are left to the cleanup at thread end.
  std::thread owner([&] {
    hwnd = MakeWindow();
    for (int i = 0; i < 2; ++i) PostMessageWithDiscard(hwnd, WM_USER + 1, 0, reinterpret_cast<LPARAM>(new int(i)), DiscardInt);
  });
  owner.join();
  EXPECT_EQ(gDiscarded.load(), 2);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(UnregisterClass(className_.c_str(), nullptr));  // no window of the class is left
}

TEST_F(MessageQueueTest, ClassNamesAreUniqueUntilUnregisteredAndIgnoreCase) {
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TestProc;
  std::string upper = className_;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  wc.lpszClassName = upper.c_str();
  // The upper-case name collides with the class that SetUp registered, because names are compared
  // without case.
  EXPECT_EQ(RegisterClassEx(&wc), 0);
  HWND hwnd = MakeWindow();
  EXPECT_FALSE(UnregisterClass(className_.c_str(), nullptr));  // a window still uses it
  DestroyWindow(hwnd);
  EXPECT_TRUE(UnregisterClass(className_.c_str(), nullptr));
  EXPECT_EQ(CreateWindowEx(0, className_.c_str(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr), nullptr);
  wc.lpszClassName = className_.c_str();
  EXPECT_NE(RegisterClassEx(&wc), 0);
}

TEST_F(MessageQueueTest, DescriptorIsReadableExactlyWhileMessagesWait) {
  HWND hwnd = MakeWindow();
  // Posted before anyone asked for the descriptor: readable once asked.
  PostMessage(hwnd, WM_USER + 2, 0, 0);
  const int fd = GetMessageQueueFd();
  // A timeout of zero asks for the present state without waiting.
  auto readable = [fd] {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
  };
  EXPECT_TRUE(readable());
  MSG first;
  ASSERT_TRUE(PeekMessage(&first, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(readable());
  std::thread poster([&] { PostMessage(hwnd, WM_USER + 2, 0, 1); });
  poster.join();
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  // Two messages now wait. Taking one must leave the descriptor readable, and it goes quiet with
  // the second, so it follows the queue's content and not the number of posts.
  PostMessage(hwnd, WM_USER + 2, 0, 2);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(readable());
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(readable());
  DestroyWindow(hwnd);
}

TEST_F(MessageQueueTest, PeekFiltersAndLeavesWhatItDoesNotRemove) {
  HWND a = MakeWindow();
  HWND b = MakeWindow();
  PostMessage(a, WM_USER + 2, 0, 1);
  PostMessage(b, WM_USER + 5, 0, 2);
  MSG msg;
  // Filtering by window skips the earlier message for the other window, and PM_NOREMOVE leaves
  // this one for the next peek.
  ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.lParam, 2);
  // The range runs from WM_USER + 4 to WM_USER + 6, so it picks WM_USER + 5 and passes over the
  // older WM_USER + 2.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 4, WM_USER + 6, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b);
  EXPECT_FALSE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(MessageQueueTest, GetMessageEndsOnQuitAndRejectsABadWindow) {
  HWND hwnd = MakeWindow();
  PostMessage(hwnd, WM_USER + 2, 0, 1);
  // The quit does not overtake the message posted before it: the first call returns 1 for that
  // message, the second returns 0 with the exit code 3 in wParam. A window that no longer exists
  // gives -1, so a loop that tests just for nonzero would not end.
  PostQuitMessage(3);
  MSG msg;
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  DispatchMessage(&msg);
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 3u);
  DestroyWindow(hwnd);
  EXPECT_EQ(GetMessage(&msg, hwnd, 0, 0), -1);
}

TEST_F(MessageQueueTest, GetMessageWaitsForAPostFromAnotherThread) {
  HWND hwnd = MakeWindow();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessage(hwnd, WM_USER + 2, 0, 42);
  });
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.lParam, 42);
  poster.join();
  // With nothing left in the queue, the wait runs out after 10 ms and reports false.
  EXPECT_FALSE(WaitMessageTimeout(10));
  DestroyWindow(hwnd);
}

TEST_F(MessageQueueTest, AFullQueueRefusesPostsUntilOneIsTaken) {
  HWND hwnd = MakeWindow();
  for (int i = 0; i < kPostedMessageLimit; ++i) ASSERT_TRUE(PostMessage(hwnd, WM_USER + 2, 0, i));
  EXPECT_FALSE(PostMessage(hwnd, WM_USER + 2, 0, -1));
  EXPECT_TRUE(IsWindow(hwnd));  // how a poster tells "full" from "gone"
  MSG msg;
  // Taking a single message frees a place, which the next post can use.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(PostMessage(hwnd, WM_USER + 2, 0, -2));
  DestroyWindow(hwnd);
}

TEST_F(MessageQueueTest, ManyPostersKeepEachOnesOrder) {
  HWND hwnd = MakeWindow();
  constexpr int kPosters = 4, kEach = 5000;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p)
    posters.emplace_back([&, p] {
      // A full queue refuses the post, so the poster yields and tries again with the same value
      // before going on.
      for (int i = 0; i < kEach; ++i)
        while (!PostMessage(hwnd, WM_USER + 2, 0, p * kEach + i)) std::this_thread::yield();
    });
  std::vector<int> next(kPosters, 0);
  int received = 0;
  MSG msg;
  while (received < kPosters * kEach && GetMessage(&msg, nullptr, 0, 0) > 0) {
    // The value holds both sender and position: 10007 is poster 2 and its message 7. Posters may
    // interleave, but each one's positions must count up without gaps.
    const int v = static_cast<int>(msg.lParam);
    EXPECT_EQ(v % kEach, next[v / kEach]++);
    ++received;
  }
  // The posters are joined after the loop because they may be waiting for room in the queue, which
  // just this thread can make.
  for (auto& t : posters) t.join();
  EXPECT_EQ(received, kPosters * kEach);
  DestroyWindow(hwnd);
}

}  // namespace
