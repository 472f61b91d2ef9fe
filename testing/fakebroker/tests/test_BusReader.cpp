// The bus client's reading of the broker's byte stream: several frames per
// read, frames cut anywhere, a bad frame among good ones, the largest frame,
// a broker gone mid-frame, and a reconnect after bytes were left unread.
#include "foundation/bus/FerkHeader.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/tree/MTree.h"
#include "testing/fakebroker/BusTestSupport.h"
#include "testing/fakebroker/FakeBroker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using UFC::FerkHeader;
using namespace bustest;
using fakebroker::FakeBroker;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives the wire bytes, header and body, of a data frame for subject S; n is the number by which a
// test knows the message again. A padding above zero adds one node of that many bytes.
Bytes Data(int n, int padding = 0) {
  UFC::MTree tree;
  MakeTree(tree, n);
  if (padding > 0) tree.Add(new UFC::MNode("PAD", UFC::MNode::kBytes, padding, nullptr));
  return FakeBroker::DataBytes("S", "o", tree, 0);
}

// A ping has no body, and its sender, id and size are zero, so its checksum is the act alone.
Bytes Ping() { return FakeBroker::HeaderBytes(FerkHeader::kPing, 0, 0, 0, FerkHeader::kPing); }

class BusReaderTest : public ::testing::Test {
 protected:
  // broker_ is declared before app_, since the client is built with the port the broker already
  // has. The subscription is made ahead of the connect and reaches the broker once the connect is
  // acknowledged.
  BusReaderTest() : app_(std::make_unique<UFC::MApp>(broker_.Port(), 8192)), subscriber_("sub", "S", "all") {
    app_->SetApplicationName("TR");
    app_->SetListener(&recorder_);
    subscriber_.SetListener(&recorder_);
    app_->Subscribe(&subscriber_);
    pump_ = std::make_unique<Pump>(*app_);
  }
  // The pump works on *app_ and so goes first. The client is then reset by hand, because
  // subscriber_ is declared after it and would otherwise be destroyed while the client still
  // lives.
  ~BusReaderTest() override {
    pump_.reset();
    app_.reset();
  }
  // Waits for connected to be exactly 1, so a test that connects a second time must first set the
  // counter back to 0. The regist frame is read here to keep it out of the way of later checks.
  void ConnectAndAck() {
    ASSERT_EQ(app_->Connect(10), 1);
    ASSERT_TRUE(broker_.Accept());
    ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kConnect));
    broker_.SendHeader(FerkHeader::kConnectAck);
    ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.connected == 1; }));
    ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kRegist));
  }
  std::vector<int> Ns() {
    return recorder_.Locked([&] {
      std::vector<int> ns;
      for (const auto& m : recorder_.messages) ns.push_back(m.n);
      return ns;
    });
  }
  bool WaitCount(size_t n) {
    return recorder_.WaitFor([&] { return recorder_.messages.size() >= n; });
  }

  TempDir dir_;
  FakeBroker broker_;
  Recorder recorder_;
  std::unique_ptr<UFC::MApp> app_;
  UFC::MSubscriber subscriber_;
  std::unique_ptr<Pump> pump_;
};

TEST_F(BusReaderTest, FramesThatArriveTogetherAreAllHandledInOrder) {
  ConnectAndAck();
  broker_.SendRaw(Concat({Data(1), Ping(), Data(2), Data(3)}));
  ASSERT_TRUE(WaitCount(3));
  EXPECT_EQ(Ns(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(broker_.ExpectAct(FerkHeader::kPingAnswer));
}

TEST_F(BusReaderTest, FramesCutAnywhereArriveWhole) {
  ConnectAndAck();
  const Bytes first = Data(1);
  // With F for first.size(), the ping takes bytes F to F+19 and the second data frame starts at
  // F+20. A cut at 19 holds back the last header byte of the first frame, one at 20 its whole
  // body.
  const Bytes stream = Concat({first, Ping(), Data(2)});
  // In a header, in a body, between frames, in the next header.
  const std::vector<size_t> cuts{3, 19, 20, 27, first.size() - 1, first.size(), first.size() + 5, first.size() + 20};
  int n = 0;
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    broker_.SendRaw(Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // most likely a read of its own
    broker_.SendRaw(Bytes(stream.begin() + static_cast<long>(cut), stream.end()));
    // Messages pile up over the rounds, so the count to wait for grows too: 2 after the first cut,
    // 16 after the eighth.
    n += 2;
    ASSERT_TRUE(WaitCount(static_cast<size_t>(n)));
    ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kPingAnswer));
  }
  std::vector<int> expected;
  for (size_t i = 0; i < cuts.size(); ++i) expected.insert(expected.end(), {1, 2});
  EXPECT_EQ(Ns(), expected);
  EXPECT_TRUE(app_->IsConnected());
}

TEST_F(BusReaderTest, ABadChecksumIsLoggedAndTheGoodFrameBehindItIsDelivered) {
  LogCapture log;
  ConnectAndAck();
  // The act is 81 and the other fields are 0, so 81 would be right and 82 is one off. The size of
  // 0 still tells the reader that the next frame starts right behind this header.
  broker_.SendRaw(Concat({FakeBroker::HeaderBytes(FerkHeader::kPing, 0, 0, 0, FerkHeader::kPing + 1), Data(5)}));
  ASSERT_TRUE(WaitCount(1));
  EXPECT_EQ(Ns(), std::vector<int>{5});
  EXPECT_EQ(log.Count("########### Checksum Error!!! Act:81 Size:0 ID:0 CS:82 ##########"), 1);
  EXPECT_TRUE(broker_.ExpectSilence(100)) << "a ping with a bad checksum is not answered";
  EXPECT_TRUE(app_->IsConnected());
  EXPECT_TRUE(recorder_.Locked([&] { return recorder_.statuses.empty(); }));
}

TEST_F(BusReaderTest, AFrameOfTheOneMebibyteLimitIsDeliveredAndReadingGoesOn) {
  ConnectAndAck();
  const int base = static_cast<int>(Data(7).size());
  // The PAD node costs 16 bytes besides its data. With a base of 100, say, the padding is the
  // limit less 116, and 100 + 16 + padding gives the limit exactly. The limit counts the header
  // too.
  const Bytes big = Data(7, FerkHeader::kMaxFrameSize - base - 16);
  ASSERT_EQ(static_cast<size_t>(FerkHeader::kMaxFrameSize), big.size());
  broker_.SendRaw(Concat({Data(6), big, Data(8)}));
  ASSERT_TRUE(WaitCount(3));
  EXPECT_EQ(Ns(), (std::vector<int>{6, 7, 8}));
  EXPECT_TRUE(app_->IsConnected());
}

TEST_F(BusReaderTest, ABrokerGoneMidFrameIsStatus2AndTheCutFrameIsNotDelivered) {
  LogCapture log;
  ConnectAndAck();
  const Bytes second = Data(2);
  // Thirty bytes are the 20-byte header and ten bytes of the body, so the size is known and the
  // rest is awaited when the connection ends.
  broker_.SendRaw(Concat({Data(1), Bytes(second.begin(), second.begin() + 30)}));
  ASSERT_TRUE(WaitCount(1));
  broker_.CloseClient();
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.HasStatus(UFC::MApp::kStatusReceive); }));
  EXPECT_EQ(log.Count(" The connection has been gracefully closed."), 1);
  EXPECT_EQ(log.Count(" Qarn received data failed:the connection has been gracefully closed"), 1);
  EXPECT_EQ(Ns(), std::vector<int>{1});
}

TEST_F(BusReaderTest, FramesAheadOfABodySizeOutOfRangeInTheSameReadAreDelivered) {
  for (const int size : {-1, FerkHeader::kMaxReceivedBody + 1}) {
    SCOPED_TRACE(size);
    // Left alone, the first round's status and messages would satisfy the second round's waits,
    // and its connected count would reach 2 instead of 1.
    recorder_.Locked([&] {
      recorder_.messages.clear();
      recorder_.statuses.clear();
      return recorder_.connected = 0;
    });
    ConnectAndAck();
    // The checksum is made to fit the bad size, kData - 1 for a size of -1, so the size is the one
    // thing wrong.
    const Bytes bad = FakeBroker::HeaderBytes(FerkHeader::kData, 0, 0, size, FerkHeader::kData + size);
    broker_.SendRaw(Concat({Data(1), Data(2), bad}));
    ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.HasStatus(UFC::MApp::kStatusReceive); }));
    ASSERT_TRUE(WaitCount(2));
    EXPECT_EQ(Ns(), (std::vector<int>{1, 2}));
    ASSERT_TRUE(broker_.WaitClientClosed());
  }
}

TEST_F(BusReaderTest, BytesLeftByAnEarlierConnectionAreNoPartOfTheNext) {
  ConnectAndAck();
  const Bytes cut = Data(1);
  // These are the header and five bytes of body. Kept over the reconnect, they would swallow the
  // next connect acknowledgement as the rest of this body.
  broker_.SendRaw(Bytes(cut.begin(), cut.begin() + 25));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(app_->Disconnect(), 1);
  ASSERT_TRUE(broker_.WaitClientClosed());
  recorder_.Locked([&] { return recorder_.connected = 0; });
  ConnectAndAck();
  broker_.SendRaw(Data(2));
  ASSERT_TRUE(WaitCount(1));
  EXPECT_EQ(Ns(), std::vector<int>{2});
  EXPECT_TRUE(app_->IsConnected());
  EXPECT_TRUE(recorder_.Locked([&] { return recorder_.statuses.empty(); }));
}

TEST_F(BusReaderTest, OurOwnDisconnectIsNoFailureOfTheConnection) {
  LogCapture log;
  ConnectAndAck();
  ASSERT_EQ(app_->Disconnect(), 1);
  ASSERT_TRUE(broker_.WaitClientClosed());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the receive thread sees its read end
  EXPECT_EQ(log.Count(" The connection has been gracefully closed."), 0);
  EXPECT_EQ(log.Count(" Qarn received data failed:the connection has been gracefully closed"), 0);
  EXPECT_TRUE(recorder_.Locked([&] { return recorder_.statuses.empty() && recorder_.disconnected == 1; }));
}

// With the pump held by a listener, each frame of a read waits for room in
// turn; once the connection they came by is closed the rest of the read must
// not go on waiting, or the reader stays deaf to the next connection for as
// many waits as the read held frames.
TEST(BusReaderStalled, FramesOfAClosedConnectionStopWaitingForRoom) {
  TempDir dir;
  FakeBroker broker;
  Recorder recorder;
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  recorder.gate = [&](const Received&) {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return release; });
  };
  UFC::MSubscriber subscriber("sub", "S", "all");
  auto app = std::make_unique<UFC::MApp>(broker.Port(), 8192);
  app->SetApplicationName("TR");
  app->SetListener(&recorder);
  subscriber.SetListener(&recorder);
  app->Subscribe(&subscriber);
  auto pump = std::make_unique<Pump>(*app);
  const auto connect = [&] {
    ASSERT_EQ(app->Connect(10), 1);
    ASSERT_TRUE(broker.Accept());
    ASSERT_TRUE(broker.ExpectAct(FerkHeader::kConnect));
    broker.SendHeader(FerkHeader::kConnectAck);
  };
  const auto unblock = [&] {
    {
      std::scoped_lock lock(mutex);
      // Set under the mutex, or the waiting listener could test release, miss the notify and then
      // sleep on.
      release = true;
    }
    released.notify_all();
  };
  // Released before the pump and the client go, whatever fails below.
  const std::unique_ptr<void, std::function<void(void*)>> guard(&release, [&](void*) { unblock(); });
  connect();
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.connected == 1; }));
  ASSERT_TRUE(broker.ExpectAct(FerkHeader::kRegist));

  const Bytes one = Data(1);
  Bytes burst;
  // One frame gets stuck in the gate, kQueueCapacity frames fill the queue, and about 50 are left
  // for the reader to wait with.
  for (int i = 0; i < UFC::MApp::kQueueCapacity + 50; ++i) burst.insert(burst.end(), one.begin(), one.end());
  broker.SendRaw(burst);
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (app->QueuedCount() < UFC::MApp::kQueueCapacity && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(app->QueuedCount(), UFC::MApp::kQueueCapacity);

  recorder.Locked([&] { return recorder.connected = 0; });
  ASSERT_EQ(app->Disconnect(), 1);
  ASSERT_TRUE(broker.WaitClientClosed());
  connect();
  // The current wait may run out first (10 seconds); not one wait per frame.
  EXPECT_TRUE(recorder.WaitFor([&] { return recorder.connected == 1; },
                               std::chrono::seconds(4 * UFC::MApp::kQueueWaitSeconds)));
}

}  // namespace
