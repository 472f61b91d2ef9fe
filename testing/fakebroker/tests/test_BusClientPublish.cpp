// Publishes in a burst leave through the gathering writer: every frame
// reaches the broker, in the order published, ahead of what is sent after
// them (an admin message, the disconnect notice).
#include "foundation/bus/DataMessage.h"
#include "foundation/bus/FerkHeader.h"
#include "foundation/bus/MApp.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/tree/MTree.h"
#include "testing/fakebroker/BusTestSupport.h"
#include "testing/fakebroker/FakeBroker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using UFC::FerkHeader;
using namespace bustest;
using fakebroker::FakeBroker;
using fakebroker::RawFrame;

namespace {

// "N" of a data or admin frame's tree.
int NumberOf(const RawFrame& frame) {
  auto body = std::make_unique<UFC::MemoryStream>(frame.body.data(), static_cast<int>(frame.body.size()));
  std::unique_ptr<FerkHeader> message(FerkHeader::Create(frame.act, frame.id, frame.sender, std::move(body)));
  UFC::MTree tree;
  int n = -1;
  if (frame.act == FerkHeader::kData) static_cast<UFC::DataMessage*>(message.get())->GetTree(tree);
  tree.GetInt("N", n);
  return n;
}

TEST(BusClientPublish, ABurstArrivesWholeInOrderAheadOfWhatIsSentAfterIt) {
  TempDir dir;
  FakeBroker broker;
  Recorder recorder;
  UFC::MApp app(broker.Port(), 8192);
  app.SetApplicationName("PB");
  app.SetListener(&recorder);
  Pump pump(app);
  ASSERT_EQ(app.Connect(10), 1);
  ASSERT_TRUE(broker.Accept());
  ASSERT_TRUE(broker.ExpectAct(FerkHeader::kConnect));
  broker.SendHeader(FerkHeader::kConnectAck);
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.connected == 1; }));

  // Far more than the kernel's buffers hold before the admin message, read
  // at a pace that keeps frames gathering in the client meanwhile.
  constexpr int kFrames = 6000, kAdminAt = 4500;
  std::vector<int> read;
  std::thread reader([&] {
    RawFrame frame;
    for (int i = 0; broker.ReadFrame(&frame); ++i) {
      if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (frame.act == FerkHeader::kDisconnect) {
        read.push_back(-72);
        return;
      }
      read.push_back(frame.act == FerkHeader::kAdmin ? -8 : NumberOf(frame));
    }
  });
  const std::string padding(2000, 'p');
  for (int i = 0; i < kFrames; ++i) {
    if (i == kAdminAt) {
      UFC::MTree admin;
      ASSERT_EQ(app.Publish("QARN", "o", admin, 0), 1);  // sent and waited for
    }
    UFC::MTree tree;
    tree.AddInt("N", i);
    tree.Add(new UFC::MNode("P", padding.c_str()));
    ASSERT_EQ(app.Publish("S", "o", tree, 0), 1);
  }
  EXPECT_EQ(app.Disconnect(), 1);
  reader.join();
  std::vector<int> expected;
  for (int i = 0; i < kFrames; ++i) {
    if (i == kAdminAt) expected.push_back(-8);
    expected.push_back(i);
  }
  expected.push_back(-72);
  EXPECT_EQ(expected, read);
}

// A broker that stops reading leaves a publish stuck in its send; stopping
// the client must still return, and the stuck frame, to be kept, must reach
// the offline queue file.
TEST(BusClientPublish, StopReturnsWhileAPublishIsStuckOnABrokerThatNoLongerReads) {
  TempDir dir;
  FakeBroker broker;
  Recorder recorder;
  auto app = std::make_unique<UFC::MApp>(broker.Port(), 8192);
  app->SetApplicationName("PS");
  app->SetListener(&recorder);
  std::thread pump([&app] { app->Start(0); });
  while (!app->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(app->Connect(10), 1);
  ASSERT_TRUE(broker.Handshake());
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.connected == 1; }));

  // Far more than the kernel's buffers hold: a publish blocks for good.
  std::atomic<int> published{0};
  std::atomic<int> refused{-1};
  std::thread publisher([&] {
    const std::string padding(900000, 'p');
    for (int i = 0; i < 1000; ++i) {
      UFC::MTree tree;
      tree.AddInt("N", i);
      tree.Add(new UFC::MNode("P", padding.c_str()));
      if (app->Publish("S", "o", tree, 1) != 1) {
        refused = i;
        return;
      }
      ++published;
    }
  });
  // Until no publish has returned for a while: the stop below is then most
  // likely to meet a blocked one (if not, the test passes without it).
  for (int seen = -1; seen != published.load();) {
    seen = published.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  std::mutex mutex;
  std::condition_variable cv;
  bool stopped = false;
  std::thread stopper([&] {
    app->Stop();
    std::scoped_lock lock(mutex);
    stopped = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    if (!cv.wait_for(lock, kPatience + std::chrono::seconds(UFC::MApp::kNoticeWaitSeconds),
                     [&] { return stopped; })) {
      // Stuck for good, with this test's objects in use: report and leave.
      ADD_FAILURE() << "stopping the client waits for a broker that no longer reads";
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
  stopper.join();
  publisher.join();
  pump.join();
  EXPECT_EQ(refused.load(), published.load()) << "the stuck publish fails";
  EXPECT_GT(std::filesystem::file_size(dir.Path() + "/PS.que"), 900000u) << "and its frame is kept";
  EXPECT_TRUE(recorder.Locked([&] { return recorder.HasStatus(UFC::MApp::kStatusSend); }));
}

}  // namespace
