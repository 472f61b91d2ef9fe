// The window-marshalled bus client: every notification and delivery runs on
// the constructing thread, and only when it pumps its messages.
#include "foundation/bus/FerkHeader.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/tree/MTree.h"
#include "foundation/bus/MWinApp.h"
#include "platform/win/WinUser.h"
#include "testing/fakebroker/BusTestSupport.h"
#include "testing/fakebroker/FakeBroker.h"

#include <gtest/gtest.h>

#include <chrono>

using UFC::FerkHeader;
using namespace bustest;
using fakebroker::FakeBroker;

namespace {

// Dispatches this thread's messages until pred holds or the time is up.
bool PumpUntil(Recorder& recorder, const std::function<bool()>& pred) {
  // A null window takes the messages of whatever window this thread owns. pred is tried when the
  // queue is drained, and through Locked, so it reads the recorder directly.
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    if (recorder.Locked(pred)) return true;
    // Returns on a message or after 50 ms, so the deadline is looked at even when nothing comes.
    WaitMessageTimeout(50);
  }
  return false;
}

class WinAppTest : public ::testing::Test {
 protected:
  // The client is built on the test's own thread, which makes that the thread its listener is
  // called on.
  WinAppTest() {
    app_ = std::make_unique<UFC::MWinApp>(nullptr, broker_.Port(), 8192);
    app_->SetApplicationName("WA");
    app_->SetListener(&recorder_);
    subscriber_ = std::make_unique<UFC::MSubscriber>("sub", "S", "all");
    subscriber_->SetListener(&recorder_);
    app_->Subscribe(subscriber_.get());
    pump_ = std::make_unique<Pump>(*app_);
  }
  // By declaration order subscriber_ would be destroyed before app_. The resets let the pump go
  // first and then the client, with its subscriber and recorder still alive.
  ~WinAppTest() override {
    pump_.reset();
    app_.reset();
  }
  // Does not wait for the recorder's connected count: that notice arrives when this thread
  // dispatches messages, which nothing here does.
  void Connect() {
    ASSERT_EQ(app_->Connect(10), 1);
    ASSERT_TRUE(broker_.Handshake());
    ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kRegist));
  }

  TempDir dir_;
  FakeBroker broker_;
  Recorder recorder_;
  std::unique_ptr<UFC::MWinApp> app_;
  std::unique_ptr<UFC::MSubscriber> subscriber_;
  std::unique_ptr<Pump> pump_;
};

TEST_F(WinAppTest, EverythingWaitsForTheConstructingThreadAndArrivesThereInOrder) {
  ASSERT_NE(app_->Window(), nullptr);
  Connect();
  for (int i = 0; i < 50; ++i) {
    UFC::MTree tree;
    broker_.SendData("S", "o", *MakeTree(tree, i), 0x7F000001);
  }
  // Let the frames reach the window's queue; the test thread has not pumped yet.
  const auto until = std::chrono::steady_clock::now() + kPatience;
  MSG probe;
  // An empty client queue means the pump has passed the frames on, and PM_NOREMOVE sees a window
  // message without taking it. Neither check dispatches, so the recorder must still be empty
  // below.
  while (app_->QueuedCount() > 0 || !PeekMessage(&probe, nullptr, 0, 0, PM_NOREMOVE)) {
    if (std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(recorder_.Locked([&] { return recorder_.connected; }), 0);
  EXPECT_TRUE(recorder_.Locked([&] { return recorder_.messages.empty(); }));

  ASSERT_TRUE(PumpUntil(recorder_, [&] { return recorder_.messages.size() == 50; }));
  recorder_.Locked([&] {
    EXPECT_EQ(recorder_.connected, 1);
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(recorder_.messages[i].n, i);
      EXPECT_EQ(recorder_.messages[i].ip, 0x7F000001);
      EXPECT_EQ(recorder_.messages[i].thread, std::this_thread::get_id());
    }
    return 0;
  });
}

TEST_F(WinAppTest, AStatusReachesTheListenerWithItsCodeOnTheConstructingThread) {
  Connect();
  broker_.CloseClient();
  ASSERT_TRUE(PumpUntil(recorder_, [&] { return recorder_.HasStatus(UFC::MApp::kStatusReceive); }));
}

TEST_F(WinAppTest, FramesStillQueuedWhenTheClientGoesAreFreed) {
  Connect();
  for (int i = 0; i < 20; ++i) {
    UFC::MTree tree;
    broker_.SendData("S", "o", *MakeTree(tree, i), 0);
  }
  const auto until = std::chrono::steady_clock::now() + kPatience;
  MSG probe;
  // The filter from kMsgData to kMsgData passes over the connected notice, so the wait ends with
  // at least one data frame in the window's queue.
  while (!PeekMessage(&probe, nullptr, UFC::MWinApp::kMsgData, UFC::MWinApp::kMsgData, PM_NOREMOVE) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  pump_.reset();
  app_.reset();  // never dispatched: the window's queue drops them, and frees them (checked under asan)
  // The null window covers the whole thread, so a message left behind by the client would show
  // here.
  EXPECT_FALSE(PeekMessage(&probe, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(recorder_.Locked([&] { return recorder_.messages.empty(); }));
}

// On the window side a frame without a record goes silently, and one for a
// subscriber without listener is logged, once per frame.
TEST_F(WinAppTest, OnlyASubscriberWithoutListenerIsLoggedOncePerFrame) {
  LogCapture log;
  UFC::MSubscriber deaf("deaf", "N", "all");
  app_->Subscribe(&deaf);
  Connect();
  UFC::MTree a, b, c, d;
  broker_.SendData("X", "o", *MakeTree(a, 1));
  broker_.SendData("N", "o", *MakeTree(b, 2));
  broker_.SendData("N", "p", *MakeTree(c, 3));
  broker_.SendData("S", "o", *MakeTree(d, 4));  // handled after the others
  ASSERT_TRUE(PumpUntil(recorder_, [&] { return recorder_.messages.size() == 1; }));
  EXPECT_EQ(recorder_.Locked([&] { return recorder_.messages[0].n; }), 4);
  // The frames b and c go to deaf and give one line each; a, for X, to which nobody subscribed,
  // adds none.
  EXPECT_EQ(log.Count(" Can't find the subscriber."), 2);
  EXPECT_EQ(log.Count(" Can't find the subscriber[X.o]."), 0);
  // deaf is a local and is gone before the fixture's client, so it is taken out first.
  app_->Unsubscribe(&deaf);
}

TEST(WinAppClasses, TwoClientsMadeInTheSameMillisecondBothGetAWindow) {
  TempDir dir;
  std::vector<std::unique_ptr<UFC::MWinApp>> apps;
  // No connect is made, so the port does not matter. A window class name can be registered once,
  // so a client that repeated a name would get no window.
  for (int i = 0; i < 4; ++i) apps.push_back(std::make_unique<UFC::MWinApp>(nullptr, 1, 8192));
  for (size_t i = 0; i < apps.size(); ++i) {
    EXPECT_NE(apps[i]->Window(), nullptr);
    // Comparing with the earlier clients alone covers the six pairs of four names once.
    for (size_t j = 0; j < i; ++j) EXPECT_STRNE(apps[i]->ClassName(), apps[j]->ClassName());
  }
}

}  // namespace
