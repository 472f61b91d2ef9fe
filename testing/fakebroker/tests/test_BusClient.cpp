// The bus client against the scripted fake broker: handshake, registration,
// pings, delivery order and the protocol's error paths.
#include "foundation/bus/AdminMessage.h"
#include "foundation/bus/ConnectMessage.h"
#include "foundation/bus/DataMessage.h"
#include "foundation/io/Exception.h"
#include "foundation/bus/FerkHeader.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"
#include "foundation/bus/RegistMessage.h"
#include "foundation/bus/UnregistMessage.h"
#include "testing/fakebroker/BusTestSupport.h"
#include "testing/fakebroker/FakeBroker.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

using UFC::FerkHeader;
using namespace bustest;
using fakebroker::FakeBroker;
using fakebroker::RawFrame;

namespace {

class BusClientTest : public ::testing::Test {
 protected:
  BusClientTest() {
    app_ = std::make_unique<UFC::MApp>(broker_.Port(), 8192);
    app_->SetApplicationName("TB");
    app_->SetListener(&recorder_);
  }
  ~BusClientTest() override {
    pump_.reset();
    app_.reset();
  }

  void StartPump() { pump_ = std::make_unique<Pump>(*app_); }
  std::unique_ptr<UFC::MSubscriber> Subscribe(const char* subject, const char* object) {
    auto subscriber = std::make_unique<UFC::MSubscriber>("sub", subject, object);
    subscriber->SetListener(&recorder_);
    app_->Subscribe(subscriber.get());
    return subscriber;
  }
  // Connects and completes the handshake; the connect itself runs beside the fake.
  void ConnectAndAck() {
    StartPump();
    ASSERT_EQ(app_->Connect(10), 1);
    ASSERT_TRUE(broker_.Accept());
    ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kConnect));
    broker_.SendHeader(FerkHeader::kConnectAck);
    ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.connected == 1; }));
  }
  size_t MessageCount() {
    return recorder_.Locked([&] { return recorder_.messages.size(); });
  }

  TempDir dir_;
  FakeBroker broker_;
  Recorder recorder_;
  std::unique_ptr<UFC::MApp> app_;
  std::unique_ptr<Pump> pump_;
};

TEST_F(BusClientTest, ConnectSendsTheNameAndRegistersEarlierSubscriptionsOnTheAck) {
  auto a = Subscribe("A", "x");
  StartPump();
  ASSERT_EQ(app_->Connect(10), 1);
  ASSERT_TRUE(broker_.Accept());
  RawFrame frame;
  ASSERT_TRUE(broker_.ReadFrame(&frame));
  ASSERT_EQ(frame.act, FerkHeader::kConnect);
  UFC::MemoryStream body(static_cast<int>(frame.body.size()), static_cast<int>(frame.body.size()));
  std::copy(frame.body.begin(), frame.body.end(), body.Data());
  EXPECT_STREQ(UFC::ConnectMessage(0, 0, body).Name().c_str(), "TB");

  broker_.SendHeader(FerkHeader::kPing);  // before the ack: dropped, unanswered
  EXPECT_TRUE(broker_.ExpectSilence(300));
  broker_.SendHeader(FerkHeader::kConnectAck);
  ASSERT_TRUE(broker_.ReadFrame(&frame));
  EXPECT_EQ(frame.act, FerkHeader::kRegist);
  const std::vector<unsigned char> oneAx = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 'A', 0, 0, 0, 0, 2, 'x', 0};
  EXPECT_EQ(frame.body, oneAx);
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.connected == 1; }));

  auto b = Subscribe("B", "y");  // after the ack: its own registration at once
  ASSERT_TRUE(broker_.ReadFrame(&frame));
  EXPECT_EQ(frame.act, FerkHeader::kRegist);
  const std::vector<unsigned char> oneBy = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 'B', 0, 0, 0, 0, 2, 'y', 0};
  EXPECT_EQ(frame.body, oneBy);

  broker_.SendHeader(FerkHeader::kPing);
  ASSERT_TRUE(broker_.ReadFrame(&frame));
  EXPECT_EQ(frame.act, FerkHeader::kPingAnswer);
  EXPECT_EQ(frame.checksum, FerkHeader::kPingAnswer);

  app_->Unsubscribe(a.get());
  ASSERT_TRUE(broker_.ReadFrame(&frame));
  EXPECT_EQ(frame.act, FerkHeader::kUnregist);
  EXPECT_EQ(app_->FindSubscriber("A", "x"), nullptr);
  app_->Unsubscribe(b.get());
}

// Before the ack an unsubscribe sends nothing and takes its one pair off the
// list that the ack registers; a pair held twice stays once.
TEST_F(BusClientTest, UnsubscribingBeforeTheAckOnlyShortensTheRegistration) {
  auto a = Subscribe("A", "x");
  auto b1 = Subscribe("B", "all");
  auto b2 = Subscribe("B", "all");
  app_->Unsubscribe(a.get());
  app_->Unsubscribe(b1.get());
  EXPECT_EQ(app_->FindSubscriber("A", "x"), nullptr);
  EXPECT_EQ(app_->FindSubscriber("B", "y"), b2.get());
  StartPump();
  ASSERT_EQ(app_->Connect(10), 1);
  ASSERT_TRUE(broker_.Accept());
  ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kConnect));
  broker_.SendHeader(FerkHeader::kConnectAck);
  RawFrame frame;
  ASSERT_TRUE(broker_.ReadFrame(&frame));
  EXPECT_EQ(frame.act, FerkHeader::kRegist);
  const std::vector<unsigned char> oneBall = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 'B', 0, 0, 0, 0, 4, 'a', 'l', 'l', 0};
  EXPECT_EQ(frame.body, oneBall);
  EXPECT_TRUE(broker_.ExpectSilence(300));
  app_->Unsubscribe(b2.get());
}

TEST_F(BusClientTest, WithoutSubscriptionsTheAckSendsNoRegistration) {
  ConnectAndAck();
  EXPECT_TRUE(broker_.ExpectSilence(300));
}

TEST_F(BusClientTest, ConnectIsRefusedWhileConnectedOrBeforeThePumpRuns) {
  EXPECT_EQ(app_->Connect(10), 0);  // no pump yet: refused silently
  EXPECT_TRUE(recorder_.statuses.empty());
  ConnectAndAck();
  EXPECT_EQ(app_->Connect(10), 0);
  EXPECT_TRUE(recorder_.Locked([&] { return recorder_.statuses.empty(); }));
}

TEST_F(BusClientTest, ARefusedConnectReportsStatus5) {
  struct Case {
    const char* host;
    int port;
  };
  // A privileged port on loopback (nobody listens), no port, a negative one, no host.
  const Case cases[] = {{"127.0.0.1", 1}, {"127.0.0.1", 0}, {"127.0.0.1", -1}, {"", 12345}};
  StartPump();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
    recorder_.Locked([&] {
      recorder_.statuses.clear();
      return 0;
    });
    app_->SetHost(c.host);
    app_->SetPort(c.port);
    EXPECT_EQ(app_->Connect(10), 0);
    EXPECT_EQ(recorder_.Locked([&] { return recorder_.statuses; }), std::vector<int>{UFC::MApp::kStatusConnect});
    EXPECT_FALSE(app_->IsConnected());
  }
}

TEST_F(BusClientTest, PublishBeforeTheAckReportsStatus4AndSendsNothing) {
  StartPump();
  ASSERT_EQ(app_->Connect(10), 1);
  ASSERT_TRUE(broker_.Accept());
  ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kConnect));
  UFC::MTree tree;
  EXPECT_EQ(app_->Publish("S", "o", *MakeTree(tree, 1), 0), 0);
  EXPECT_TRUE(recorder_.WaitFor([&] { return recorder_.HasStatus(UFC::MApp::kStatusNotConnected); }));
  EXPECT_TRUE(broker_.ExpectSilence(300));
}

TEST_F(BusClientTest, DataBeforeTheAckIsDroppedAndALateAckStillWorks) {
  auto s = Subscribe("S", "o");
  StartPump();
  ASSERT_EQ(app_->Connect(10), 1);
  ASSERT_TRUE(broker_.Accept());
  ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kConnect));
  UFC::MTree early;
  broker_.SendData("S", "o", *MakeTree(early, 1));
  EXPECT_TRUE(broker_.ExpectSilence(500));
  broker_.SendHeader(FerkHeader::kConnectAck);
  ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kRegist));
  UFC::MTree late;
  broker_.SendData("S", "o", *MakeTree(late, 2));
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.messages.size() == 1; }));
  EXPECT_EQ(recorder_.Locked([&] { return recorder_.messages[0].n; }), 2);
}

TEST_F(BusClientTest, PublishSendsADataFrameAndTheSizeCapRaisesToTheCaller) {
  ConnectAndAck();
  UFC::MTree tree;
  ASSERT_EQ(app_->Publish("S", "o", *MakeTree(tree, 5), 0), 1);
  RawFrame frame;
  ASSERT_TRUE(broker_.ReadFrame(&frame));
  EXPECT_EQ(frame.act, FerkHeader::kData);
  EXPECT_EQ(frame.sender, 0);

  ASSERT_EQ(app_->Publish("QARN", "o", tree, 0), 1);  // the bus's own subject goes as an admin message
  ASSERT_TRUE(broker_.ReadFrame(&frame));
  EXPECT_EQ(frame.act, FerkHeader::kAdmin);

  UFC::MTree big;
  std::vector<char> bytes(1048576, 'x');
  big.Add(new UFC::MNode("B", 17, static_cast<int>(bytes.size()), bytes.data()));
  EXPECT_THROW(app_->Publish("S", "o", big, 0), UFC::Exception);
  EXPECT_TRUE(app_->IsConnected());
}

TEST_F(BusClientTest, DeliversWithSenderAsIpAndTheBusSubjectOvertakesWaitingData) {
  auto s = Subscribe("S", "all");
  auto q = Subscribe("QARN", "all");
  std::atomic<bool> hold{true};
  std::atomic<int> held{0};
  recorder_.gate = [&](const Received& r) {
    if (r.n == 0) {
      held = 1;
      while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  ConnectAndAck();
  UFC::MTree t0, t1, t2, tq;
  broker_.SendData("S", "o", *MakeTree(t0, 0), 258);
  for (auto until = std::chrono::steady_clock::now() + kPatience; held.load() == 0;) {
    ASSERT_LT(std::chrono::steady_clock::now(), until);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  broker_.SendData("S", "p", *MakeTree(t1, 1), 0);
  broker_.SendData("S", "q", *MakeTree(t2, 2), -1);
  broker_.SendData("QARN", "admin", *MakeTree(tq, 9), 0);
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (app_->QueuedCount() < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  hold = false;
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.messages.size() == 4; }));
  recorder_.Locked([&] {
    EXPECT_EQ(recorder_.messages[0].n, 0);
    EXPECT_EQ(recorder_.messages[0].ip, 258);
    EXPECT_EQ(recorder_.messages[1].n, 9);  // QARN went to the front
    EXPECT_EQ(recorder_.messages[2].n, 1);
    EXPECT_EQ(recorder_.messages[2].ip, -1);  // a sender of 0 adds no node
    EXPECT_EQ(recorder_.messages[3].n, 2);
    EXPECT_EQ(recorder_.messages[3].ip, -1);  // 0xFFFFFFFF arrives as -1, the same bits
    return 0;
  });
}

TEST_F(BusClientTest, FramesWithoutSubscriberAreDroppedQuietly) {
  LogCapture log;
  auto s = Subscribe("S", "o");
  ConnectAndAck();
  UFC::MTree a, b, c;
  broker_.SendData("Other", "o", *MakeTree(a, 1));
  broker_.SendData("Evil\n01:02:03.004 forged", "\x1b[2J", *MakeTree(c, 3));  // names are the sender's bytes
  broker_.SendData("S", "o", *MakeTree(b, 2));
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.messages.size() == 1; }));
  EXPECT_EQ(recorder_.Locked([&] { return recorder_.messages[0].n; }), 2);
  EXPECT_EQ(log.Count(" Can't find the subscriber[Other.o]."), 1);
  EXPECT_EQ(log.Count(" Can't find the subscriber[Evil\\x0A01:02:03.004 forged.\\x1B[2J]."), 1);
}

TEST_F(BusClientTest, ABadChecksumSkipsOnlyThatHeader) {
  auto s = Subscribe("S", "o");
  ConnectAndAck();
  broker_.SendBadChecksum(FerkHeader::kPing);
  UFC::MTree tree;
  broker_.SendData("S", "o", *MakeTree(tree, 3));
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.messages.size() == 1; }));
  EXPECT_TRUE(app_->IsConnected());
  EXPECT_TRUE(recorder_.Locked([&] { return recorder_.statuses.empty(); }));
}

// After the ack, anything but data or a ping ends the connection with status 2.
TEST_F(BusClientTest, AnUnhandledActEndsTheConnectionWithStatus2) {
  LogCapture log;
  // An admin message (the bus's own subject) from the broker is not data either.
  for (int act : {int(FerkHeader::kUnregist), int(FerkHeader::kConnectAck), int(FerkHeader::kDisconnect),
                  int(FerkHeader::kAdmin), int(FerkHeader::kPingAnswer)}) {
    SCOPED_TRACE(act);
    if (!pump_) StartPump();
    recorder_.Locked([&] {
      recorder_.statuses.clear();
      recorder_.disconnected = 0;
      return recorder_.connected = 0;
    });
    ASSERT_EQ(app_->Connect(10), 1);
    ASSERT_TRUE(broker_.Accept());
    ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kConnect));
    broker_.SendHeader(FerkHeader::kConnectAck);
    ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.connected == 1; }));
    if (act == FerkHeader::kUnregist) {
      UFC::UnregistMessage message(0, "S", "o");
      broker_.SendMessage(message);
    } else if (act == FerkHeader::kAdmin) {
      UFC::MTree tree;
      UFC::AdminMessage message(0, "o", *MakeTree(tree, 1));
      broker_.SendMessage(message);
    } else {
      broker_.SendHeader(act);
    }
    EXPECT_TRUE(recorder_.WaitFor([&] { return recorder_.HasStatus(UFC::MApp::kStatusReceive); }));
    EXPECT_EQ(log.Count(" Qarn received data failed:Receive unhandled message type:" + std::to_string(act)), 1);
    EXPECT_TRUE(broker_.WaitClientClosed());
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (app_->IsConnected() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(app_->IsConnected());
    // Status 2 alone: the socket was dropped without notification.
    recorder_.Locked([&] {
      EXPECT_EQ(recorder_.statuses, std::vector<int>{UFC::MApp::kStatusReceive});
      EXPECT_EQ(recorder_.disconnected, 0);
      return 0;
    });
  }
}

// An orderly end and a reset alike: status 2 alone, and no reconnection.
TEST_F(BusClientTest, ABrokerThatClosesIsReportedAsStatus2) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "orderly end");
    if (!pump_) StartPump();
    recorder_.Locked([&] {
      recorder_.statuses.clear();
      recorder_.disconnected = 0;
      return recorder_.connected = 0;
    });
    ASSERT_EQ(app_->Connect(10), 1);
    ASSERT_TRUE(broker_.Accept());
    ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kConnect));
    broker_.SendHeader(FerkHeader::kConnectAck);
    ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.connected == 1; }));
    if (reset)
      broker_.ResetClient();
    else
      broker_.CloseClient();
    EXPECT_TRUE(recorder_.WaitFor([&] { return recorder_.HasStatus(UFC::MApp::kStatusReceive); }));
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (app_->IsConnected() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    UFC::MTree tree;
    EXPECT_EQ(app_->Publish("S", "o", *MakeTree(tree, 1), 0), 0);  // no reconnection
    recorder_.Locked([&] {
      EXPECT_EQ(recorder_.statuses,
                (std::vector<int>{UFC::MApp::kStatusReceive, UFC::MApp::kStatusNotConnected}));
      EXPECT_EQ(recorder_.disconnected, 0);
      return 0;
    });
  }
}

TEST_F(BusClientTest, AnUnknownActWithABodyIsSkippedAndTheStreamStaysInStep) {
  auto s = Subscribe("S", "o");
  ConnectAndAck();
  auto bytes = FakeBroker::HeaderBytes(99, 0, 0, 10, 99 + 10);
  bytes.resize(bytes.size() + 10, 0x41);
  broker_.SendRaw(bytes);
  UFC::MTree tree;
  broker_.SendData("S", "o", *MakeTree(tree, 4));
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.messages.size() == 1; }));
  EXPECT_TRUE(app_->IsConnected());
}

TEST_F(BusClientTest, AnImpossibleBodySizeEndsTheConnectionWithStatus2) {
  ConnectAndAck();
  broker_.SendRaw(FakeBroker::HeaderBytes(FerkHeader::kData, 0, 0, -5, FerkHeader::kData - 5));
  EXPECT_TRUE(recorder_.WaitFor([&] { return recorder_.HasStatus(UFC::MApp::kStatusReceive); }));
}

TEST_F(BusClientTest, DisconnectSendsTheNoticeAndReportsIt) {
  ConnectAndAck();
  EXPECT_EQ(app_->Disconnect(), 1);
  EXPECT_TRUE(broker_.ExpectAct(FerkHeader::kDisconnect));
  EXPECT_TRUE(recorder_.WaitFor([&] { return recorder_.disconnected == 1; }));
  EXPECT_EQ(app_->Disconnect(), 0);
  EXPECT_TRUE(recorder_.Locked([&] { return recorder_.statuses.empty(); }));
}

// With the receive queue full and nothing taken for 10 seconds, the next frame is dropped.
TEST_F(BusClientTest, AFullReceiveQueueDropsTheFrameAfterTenSeconds) {
  auto s = Subscribe("S", "o");
  std::atomic<bool> hold{true};
  recorder_.gate = [&](const Received&) {
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ConnectAndAck();
  constexpr int kFrames = 1 + UFC::MApp::kQueueCapacity + 1;  // one held by the pump, 8192 queued, one more
  std::vector<unsigned char> all;
  for (int i = 0; i < kFrames; ++i) {
    UFC::MTree tree;
    auto bytes = FakeBroker::DataBytes("S", "o", *MakeTree(tree, i), 0);
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  broker_.SendRaw(all);
  // The receive thread answers this ping only once it has given up on the
  // last frame, since it takes frames one by one.
  broker_.SendHeader(FerkHeader::kPing);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (app_->QueuedCount() < UFC::MApp::kQueueCapacity && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(app_->QueuedCount(), UFC::MApp::kQueueCapacity);
  const auto full = std::chrono::steady_clock::now();
  ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kPingAnswer, nullptr, 60000));
  EXPECT_GE(std::chrono::steady_clock::now() - full, std::chrono::seconds(5));  // it waited for room first
  EXPECT_EQ(app_->QueuedCount(), UFC::MApp::kQueueCapacity);
  hold = false;
  constexpr int kMarker = 1000000;
  UFC::MTree marker;
  broker_.SendData("S", "o", *MakeTree(marker, kMarker));
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.messages.size() == kFrames; }, std::chrono::seconds(60)));
  recorder_.Locked([&] {
    for (int i = 0; i < kFrames - 1; ++i) EXPECT_EQ(recorder_.messages[i].n, i);
    EXPECT_EQ(recorder_.messages[kFrames - 1].n, kMarker);  // the last frame was dropped
    return 0;
  });
  EXPECT_TRUE(app_->IsConnected());
}

// Stop gives up waiting for the pump after 20 seconds; destroying the client
// must still wait for it, never free the queue under it.
TEST(BusClientTeardown, ADestroyedClientWaitsForAPumpStuckInAListener) {
  TempDir dir;
  FakeBroker broker;
  Recorder recorder;
  auto* app = new UFC::MApp(broker.Port(), 8192);
  UFC::MSubscriber subscriber("sub", "S", "o");
  subscriber.SetListener(&recorder);
  app->Subscribe(&subscriber);
  std::atomic<bool> hold{true};
  std::atomic<bool> inListener{false};
  recorder.gate = [&](const Received&) {
    inListener = true;
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  std::thread pump([app] { app->Start(0); });
  while (!app->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(app->Connect(10), 1);
  ASSERT_TRUE(broker.Handshake());
  UFC::MTree a, b;
  broker.SendData("S", "o", *MakeTree(a, 1));
  broker.SendData("S", "o", *MakeTree(b, 2));  // still queued when the stop comes
  while (!inListener) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    delete app;
    destroyed = true;
  });
  std::this_thread::sleep_for(std::chrono::seconds(UFC::MApp::kStopWaitSeconds + 2));
  EXPECT_FALSE(destroyed.load());  // past Stop's 20 seconds, still waiting for the pump
  hold = false;
  destroyer.join();
  pump.join();
  EXPECT_EQ(recorder.Locked([&] { return recorder.messages.size(); }), 2u);  // the queued one was delivered first
}

// A listener's exception ends the pump on its way out; the client must still
// know that its pump is gone, refuse connects, and go when destroyed.
TEST(BusClientTeardown, APumpEndedByAListenerExceptionStillLetsTheClientGo) {
  TempDir dir;
  FakeBroker broker;
  Recorder recorder;
  auto* app = new UFC::MApp(broker.Port(), 8192);
  UFC::MSubscriber subscriber("sub", "S", "o");
  subscriber.SetListener(&recorder);
  app->Subscribe(&subscriber);
  recorder.gate = [](const Received&) { throw std::runtime_error("listener failed"); };
  std::atomic<bool> threw{false};
  std::thread pump([app, &threw] {
    try {
      app->Start(0);
    } catch (const std::runtime_error&) {
      threw = true;
    }
  });
  while (!app->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(app->Connect(10), 1);
  ASSERT_TRUE(broker.Handshake());
  UFC::MTree tree;
  broker.SendData("S", "o", *MakeTree(tree, 1));
  pump.join();
  EXPECT_TRUE(threw.load());
  EXPECT_EQ(app->IsRunning(), 0);

  std::mutex mutex;
  std::condition_variable cv;
  bool destroyed = false;
  std::thread destroyer([&] {
    delete app;
    std::scoped_lock lock(mutex);
    destroyed = true;
    cv.notify_all();
  });
  std::unique_lock lock(mutex);
  // Well under Stop's own 20 seconds: nothing here has to wait for a pump.
  if (!cv.wait_for(lock, std::chrono::seconds(UFC::MApp::kStopWaitSeconds / 2), [&] { return destroyed; })) {
    // Stuck for good, with this test's objects in use: report and leave.
    ADD_FAILURE() << "destroying the client waits for a pump that has already ended";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  lock.unlock();
  destroyer.join();
}

TEST(BusClientPump, WithAutoConnectThePumpConnectsAndReconnectsByItself) {
  TempDir dir;
  FakeBroker broker;
  Recorder recorder;
  UFC::MApp app(broker.Port(), 8192);
  app.SetApplicationName("AC");
  app.SetListener(&recorder);
  std::thread pump([&] { app.Start(1); });
  EXPECT_TRUE(broker.Handshake());
  EXPECT_TRUE(recorder.WaitFor([&] { return recorder.connected == 1; }));
  broker.CloseClient();
  EXPECT_TRUE(broker.Handshake());  // after the loss, the pump connects again
  EXPECT_TRUE(recorder.WaitFor([&] { return recorder.connected == 2; }));
  app.Stop();
  pump.join();
}

TEST(BusClientBroker, EveryClientStartsTheBrokerFromQarnlibPathInThatFolder) {
  TempDir dir;
  std::filesystem::create_directory("lib dir");  // a blank: no shell may split it
  {
    std::ofstream script("lib dir/qarn");
    script << "#!/bin/sh\necho \"$PWD $#\" > started\n";
  }
  std::filesystem::permissions("lib dir/qarn", std::filesystem::perms::owner_all);
  setenv("QARNLIB_PATH", "lib dir", 1);  // relative, as a user may set it
  UFC::MApp app(1, 8192);
  const std::string started = dir.Path() + "/lib dir/started";
  std::string line;
  for (auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;) {
    std::ifstream in(started);
    if (std::getline(in, line) && !line.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(line, dir.Path() + "/lib dir 0");  // run in its folder, with no arguments
}

// The broker must stay stoppable whatever its starter blocks: it starts with
// no signal blocked, as a fresh process would elsewhere. (perl, which Debian
// always has, reports its own mask; a shell would clear it first.)
TEST(BusClientBroker, TheBrokerStartsWithNoSignalBlocked) {
  TempDir dir;
  std::filesystem::create_directory("lib");
  {
    std::ofstream script("lib/qarn");
    script << "#!/usr/bin/perl\n"
              "open(my $in, '<', '/proc/self/status') or die;\n"
              "open(my $out, '>', 'mask.tmp') or die;\n"
              "while (<$in>) { print $out $_ if /^SigBlk/ }\n"
              "close($out);\n"
              "rename('mask.tmp', 'mask');\n";
  }
  std::filesystem::permissions("lib/qarn", std::filesystem::perms::owner_all);
  setenv("QARNLIB_PATH", "lib", 1);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  UFC::MApp app(1, 8192);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  std::string mask;
  for (auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;) {
    std::ifstream in(dir.Path() + "/lib/mask");
    if (std::getline(in, mask)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(mask, "SigBlk:\t0000000000000000");
}

// A program that writes a file named marker in its working folder when run.
void PlantBroker(const std::string& path, const char* marker) {
  {
    std::ofstream script(path);
    script << "#!/bin/sh\necho started > " << marker << "\n";
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

bool AppearsWithin(const std::string& path, std::chrono::milliseconds limit) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::filesystem::exists(path);
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Without QARNLIB_PATH the broker is looked for beside the module that holds
// the bus client (here the test program), never in the working folder,
// which another user may be able to write.
TEST(BusClientBroker, WithoutQarnlibPathThePlantedBrokerOfTheWorkingFolderIsNotRun) {
  TempDir dir;
  EXPECT_EQ(UFC::MApp::BrokerFolder(), FolderOf(std::filesystem::read_symlink("/proc/self/exe").string()));
  PlantBroker(dir.Path() + "/qarn", "planted");
  unsetenv("QARNLIB_PATH");
  auto first = std::make_unique<UFC::MApp>(1, 8192);
  // A broker started after it shows when the planted one would have run by now.
  std::filesystem::create_directory("control");
  PlantBroker(dir.Path() + "/control/qarn", "started");
  setenv("QARNLIB_PATH", "control", 1);
  UFC::MApp second(1, 8192);
  ASSERT_TRUE(AppearsWithin(dir.Path() + "/control/started", kPatience));
  EXPECT_FALSE(AppearsWithin(dir.Path() + "/planted", std::chrono::milliseconds(1000)));
}

// Only a program that nobody but its owner (this user or root) could have
// written is run; any other is named in one log line and left alone.
TEST(BusClientBroker, ABrokerOthersCouldHaveWrittenIsNotStarted) {
  TempDir dir;
  using P = std::filesystem::perms;
  struct Case {
    const char* label;
    std::function<void(const std::string& folder)> plant;
    const char* reason;
  };
  const Case cases[] = {
      {"writable by the group",
       [](const std::string& f) {
         PlantBroker(f + "/qarn", "started");
         std::filesystem::permissions(f + "/qarn", P::owner_all | P::group_write | P::group_exec);
       },
       "is writable by other users"},
      {"writable by all",
       [](const std::string& f) {
         PlantBroker(f + "/qarn", "started");
         std::filesystem::permissions(f + "/qarn", P::owner_all | P::others_write | P::others_exec);
       },
       "is writable by other users"},
      {"a link to a program",
       [](const std::string& f) {
         PlantBroker(f + "/real", "started");
         std::filesystem::create_symlink("real", f + "/qarn");
       },
       "is a symbolic link"},
      {"a folder", [](const std::string& f) { std::filesystem::create_directory(f + "/qarn"); },
       "is not a regular file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string folder = "lib" + std::to_string(n++);
    std::filesystem::create_directory(folder);
    c.plant(dir.Path() + "/" + folder);
    setenv("QARNLIB_PATH", folder.c_str(), 1);
    LogCapture log;
    UFC::MApp app(1, 8192);
    EXPECT_EQ(log.Count(" Broker [" + folder + "/qarn] not started: " + c.reason + "."), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/" + folder + "/started"));
  }
}

// A broker that is there and passed the checks but cannot be run (here its
// interpreter is missing; so it goes without /proc, which runs it by its
// descriptor) is named in a log line: only a missing program stays quiet.
TEST(BusClientBroker, ABrokerThatIsThereButCannotBeRunIsNamedInTheLog) {
  TempDir dir;
  std::filesystem::create_directory("lib");
  {
    std::ofstream script("lib/qarn");
    script << "#!/nonexistent/interpreter\n";
  }
  std::filesystem::permissions("lib/qarn", std::filesystem::perms::owner_all);
  setenv("QARNLIB_PATH", "lib", 1);
  LogCapture log;
  UFC::MApp app(1, 8192);
  EXPECT_EQ(log.Count(" Broker [lib/qarn] not started: cannot be started: No such file or directory."), 1);
}

TEST(BusClientBroker, AnotherUsersBrokerIsNotStarted) {
  TempDir dir;
  std::filesystem::create_directory("lib");
  PlantBroker(dir.Path() + "/lib/qarn", "started");
  if (::chown("lib/qarn", 65534, 65534) != 0) GTEST_SKIP() << "cannot give a file to another user here";
  setenv("QARNLIB_PATH", "lib", 1);
  LogCapture log;
  UFC::MApp app(1, 8192);
  EXPECT_EQ(log.Count(" Broker [lib/qarn] not started: is owned by another user."), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/lib/started"));
}

}  // namespace

// Frames are recycled from one delivery to the next: a long mixed stream
// still reaches each listener with its own frame's names, values and sender.
TEST_F(BusClientTest, AMixedStreamReachesEachSubscriberWithItsOwnFrames) {
  auto a = Subscribe("A", "x");
  auto b = Subscribe("B", "y");
  auto ab = Subscribe("AB", "x");
  ConnectAndAck();
  struct Pair {
    const char* subject;
    const char* object;
  };
  const Pair pairs[] = {{"A", "x"}, {"B", "y"}, {"AB", "x"}, {"A", "y"}};  // the last has no subscriber
  constexpr int kFrames = 3000;
  std::vector<unsigned char> all;
  std::vector<Received> expected;
  for (int i = 0; i < kFrames; ++i) {
    const Pair& p = pairs[(i * 7 + i / 5) % 4];
    UFC::MTree tree;
    const int sender = i % 2 == 0 ? 0 : 1000 + i;
    auto bytes = FakeBroker::DataBytes(p.subject, p.object, *MakeTree(tree, i), sender);
    all.insert(all.end(), bytes.begin(), bytes.end());
    if (std::string(p.object) == "y" && std::string(p.subject) == "A") continue;
    Received r;
    r.subject = p.subject;
    r.object = p.object;
    r.n = i;
    r.ip = sender == 0 ? -1 : sender;
    expected.push_back(r);
  }
  broker_.SendRaw(all);
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.messages.size() == expected.size(); }, std::chrono::seconds(30)));
  recorder_.Locked([&] {
    for (size_t i = 0; i < expected.size(); ++i) {
      const Received& got = recorder_.messages[i];
      EXPECT_EQ(expected[i].subject + "." + expected[i].object + "#" + std::to_string(expected[i].n) + "@" +
                    std::to_string(expected[i].ip),
                got.subject + "." + got.object + "#" + std::to_string(got.n) + "@" + std::to_string(got.ip))
          << "delivery " << i;
    }
    return 0;
  });
}
