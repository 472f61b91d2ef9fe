// The bus client's own subscription table against the scripted fake broker:
// which frames reach which subscriber ("all" on either side), the table under
// change while frames are delivered, and the status of a publish whose
// connection is gone.
#include "foundation/bus/FerkHeader.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/tree/MTree.h"
#include "testing/fakebroker/BusTestSupport.h"
#include "testing/fakebroker/FakeBroker.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using UFC::FerkHeader;
using namespace bustest;
using fakebroker::FakeBroker;

namespace {

class BusSubscriptionTest : public ::testing::Test {
 protected:
  BusSubscriptionTest() {
    app_ = std::make_unique<UFC::MApp>(broker_.Port(), 8192);
    app_->SetApplicationName("TS");
    app_->SetListener(&recorder_);
  }
  ~BusSubscriptionTest() override {
    pump_.reset();
    app_.reset();
  }

  std::unique_ptr<UFC::MSubscriber> Subscribe(const char* subject, const char* object) {
    auto subscriber = std::make_unique<UFC::MSubscriber>("sub", subject, object);
    subscriber->SetListener(&recorder_);
    app_->Subscribe(subscriber.get());
    return subscriber;
  }
  void ConnectAndAck() {
    pump_ = std::make_unique<Pump>(*app_);
    ASSERT_EQ(app_->Connect(10), 1);
    ASSERT_TRUE(broker_.Accept());
    ASSERT_TRUE(broker_.ExpectAct(FerkHeader::kConnect));
    broker_.SendHeader(FerkHeader::kConnectAck);
    ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.connected == 1; }));
  }
  bool Received(int n) {
    return recorder_.Locked([&] {
      for (const auto& m : recorder_.messages)
        if (m.n == n) return true;
      return false;
    });
  }

  TempDir dir_;
  FakeBroker broker_;
  Recorder recorder_;
  std::unique_ptr<UFC::MApp> app_;
  std::unique_ptr<Pump> pump_;
};

// The client matches each frame against its own table, whatever the broker
// routed: "all" is a wildcard on the publishing side as on the subscribing one.
TEST_F(BusSubscriptionTest, AllMatchesOnEitherSide) {
  struct Case {
    const char* subscribedSubject;
    const char* subscribedObject;
    const char* subject;
    const char* object;
    bool delivered;
  };
  const Case cases[] = {
      {"S", "x", "S", "x", true},    {"S", "x", "S", "all", true},   {"T", "O", "all", "O", true},
      {"T", "O", "all", "all", true}, {"S", "all", "S", "y", true},  {"all", "O", "T", "O", true},
      {"S", "x", "S", "y", false},   {"S", "x", "T", "x", false},    {"T", "O", "all", "P", false},
      {"T", "O", "U", "all", false},
  };
  auto sentinel = Subscribe("SENTINEL", "s");
  ConnectAndAck();
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.subject) + "." + c.object + " to a subscriber of " + c.subscribedSubject + "." +
                 c.subscribedObject);
    auto subscriber = Subscribe(c.subscribedSubject, c.subscribedObject);
    UFC::MTree frame;
    UFC::MTree mark;
    broker_.SendData(c.subject, c.object, *MakeTree(frame, row));
    // Frames are delivered in order: once the mark is in, the frame was
    // delivered or dropped.
    broker_.SendData("SENTINEL", "s", *MakeTree(mark, 1000 + row));
    ASSERT_TRUE(recorder_.WaitFor([&] {
      for (const auto& m : recorder_.messages)
        if (m.n == 1000 + row) return true;
      return false;
    }));
    EXPECT_EQ(Received(row), c.delivered);
    app_->Unsubscribe(subscriber.get());
    ++row;
  }
  app_->Unsubscribe(sentinel.get());
}

// Other subscribers come and go while frames are delivered: the look-up
// must never see the table half changed (tsan watches this one).
TEST_F(BusSubscriptionTest, TheTableChangesWhileFramesAreDelivered) {
  auto steady = Subscribe("S", "o");
  ConnectAndAck();
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    std::vector<std::unique_ptr<UFC::MSubscriber>> others;
    for (int i = 0; i < 8; ++i) {
      others.push_back(std::make_unique<UFC::MSubscriber>("other", ("C" + std::to_string(i)).c_str(), "o"));
    }
    while (!stop.load()) {
      for (auto& s : others) app_->Subscribe(s.get());
      for (auto& s : others) app_->Unsubscribe(s.get());
    }
  });
  constexpr int kFrames = 1000;
  for (int n = 0; n < kFrames; ++n) {
    UFC::MTree tree;
    broker_.SendData("S", "o", *MakeTree(tree, n));
    if (n % 20 == 19) {
      // Read what the churn registers, so that its sends never block.
      for (int i = 0; i < 400 && broker_.ReadFrame(nullptr, 5); ++i) {
      }
    }
  }
  const bool all = recorder_.WaitFor([&] {
    return recorder_.messages.size() == static_cast<size_t>(kFrames);
  });
  stop = true;
  while (broker_.ReadFrame(nullptr, 50)) {
  }
  churn.join();
  EXPECT_TRUE(all);
  recorder_.Locked([&] {
    for (int n = 0; n < static_cast<int>(recorder_.messages.size()); ++n) EXPECT_EQ(recorder_.messages[n].n, n);
    return 0;
  });
}

// Subscribers come and go between frames of one subject: each frame goes to
// the newest subscriber that matches it at the time, never to one the frame
// before was found for.
TEST_F(BusSubscriptionTest, EachFrameOfOneSubjectFindsTheSubscribersOfItsTime) {
  Recorder older, newer;
  UFC::MSubscriber first("first", "S", "o"), second("second", "S", "all");
  first.SetListener(&older);
  second.SetListener(&newer);
  app_->Subscribe(&first);
  ConnectAndAck();
  const auto send = [&](int n) {
    UFC::MTree tree;
    broker_.SendData("S", "o", *MakeTree(tree, n));
  };
  const auto got = [](Recorder& r, int n) {
    return r.WaitFor([&] { return !r.messages.empty() && r.messages.back().n == n; });
  };
  send(1);
  ASSERT_TRUE(got(older, 1));
  app_->Subscribe(&second);
  send(2);
  ASSERT_TRUE(got(newer, 2));
  app_->Unsubscribe(&second);
  send(3);
  ASSERT_TRUE(got(older, 3));
  app_->Unsubscribe(&first);
  {
    LogCapture log;
    send(4);  // finds nobody
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (log.Count(" Can't find the subscriber[S.o].") == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(log.Count(" Can't find the subscriber[S.o]."), 1);
  }
  auto third = Subscribe("S", "o");
  send(5);
  ASSERT_TRUE(recorder_.WaitFor([&] { return !recorder_.messages.empty(); }));
  EXPECT_EQ(recorder_.Locked([&] { return recorder_.messages.front().n; }), 5);
  EXPECT_EQ(older.Locked([&] { return older.messages.size(); }), 2u);
  EXPECT_EQ(newer.Locked([&] { return newer.messages.size(); }), 1u);
  app_->Unsubscribe(third.get());
}

// The client's own end of its connection to the broker at port.
int ClientSocketTo(int port) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (fd > 2 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
        ntohs(peer.sin_port) == port) {
      found = fd;
    }
  }
  closedir(fds);
  return found;
}

// A publish whose send fails reports the send failure (3), not the receive
// failure (2) that the receiving side reports for a lost connection.
TEST_F(BusSubscriptionTest, APublishOnAConnectionThatIsGoneReportsStatus3) {
  ConnectAndAck();
  const int fd = ClientSocketTo(broker_.Port());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(shutdown(fd, SHUT_WR), 0);  // sends fail from here on; receiving goes on
  UFC::MTree tree;
  EXPECT_EQ(app_->Publish("S", "o", *MakeTree(tree, 1), 0), 0);
  EXPECT_EQ(recorder_.Locked([&] { return recorder_.statuses; }), std::vector<int>{UFC::MApp::kStatusSend});
}

}  // namespace
