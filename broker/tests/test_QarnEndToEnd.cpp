// Bus clients through the real qarn broker on loopback.
#include "broker/tests/QarnClient.h"
#include "broker/tests/QarnProcess.h"
#include "foundation/bus/FerkHeader.h"
#include "foundation/bus/MApp.h"
#include "foundation/bus/MSubscriber.h"
#include "foundation/tree/MTree.h"
#include "foundation/bus/MWinApp.h"
#include "platform/win/WinUser.h"
#include "testing/fakebroker/BusTestSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>

using namespace bustest;

namespace {

// One bus client with its pump and its subscriptions.
struct Client : QarnClient {
  using QarnClient::QarnClient;
  // Hands back the result of MApp::Publish, which the tests take as 1 for sent and 0 for not sent.
  int Publish(const char* subject, const char* object, int n) {
    UFC::MTree tree;
    return app->Publish(subject, object, *MakeTree(tree, n), 0);
  }
  // The numbers received so far in order of arrival, of one subject or, with nullptr, of all. They
  // are copied under the recorder's lock, since messages may still be coming in.
  std::vector<int> Ns(const char* subject = nullptr) {
    return recorder.Locked([&] {
      std::vector<int> ns;
      for (const auto& m : recorder.messages)
        if (subject == nullptr || m.subject == subject) ns.push_back(m.n);
      return ns;
    });
  }
  // Counts messages of every subject, so markers such as MARK must be included in count.
  bool WaitCount(size_t count, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return recorder.WaitFor([&] { return recorder.messages.size() >= count; }, limit);
  }
};

class QarnTest : public ::testing::Test {
 protected:
  void StartBroker(std::vector<std::string> extra = {}) {
    qarn_ = std::make_unique<QarnProcess>(dir_.Path(), std::move(extra));
    port_ = qarn_->WaitListening();
    ASSERT_GT(port_, 0) << qarn_->Log();
  }
  std::unique_ptr<Client> NewClient(const char* name) { return std::make_unique<Client>(port_, name); }
  // A frame from `from` to a SYNC subscription of `to` proves that the broker
  // has handled everything `from` sent before it.
  void Sync(Client& from, Client& to) {
    // Earlier calls may have left SYNC messages behind, so a new one is told by the count having
    // grown. The receiver needs a subscription that matches (SYNC, x), else this waits in vain.
    const size_t before = to.Ns("SYNC").size();
    from.Publish("SYNC", "x", 0);
    ASSERT_TRUE(to.recorder.WaitFor([&] {
      size_t n = 0;
      for (const auto& m : to.recorder.messages) n += m.subject == "SYNC";
      return n > before;
    }));
  }

  // Declared before qarn_ and therefore destroyed after it: the broker has ended before the folder
  // with its log and port file goes.
  TempDir dir_;
  std::unique_ptr<QarnProcess> qarn_;
  int port_ = 0;
};

// Frame 1 (S,x) matches b exactly and c through (S,all). Frame 2 (S,y) matches c again and d
// through (all,y). Frame 3 (T,y) matches d alone, and the marker 4 goes to b and c. That gives b 1
// and 4, c 1, 2 and 4, d 2 and 3.
TEST_F(QarnTest, RoutesBySubjectAndObjectWithAllOnEitherSide) {
  StartBroker();
  auto a = NewClient("A"), b = NewClient("B"), c = NewClient("C"), d = NewClient("D");
  a->Subscribe("SYNC", "x");
  b->Subscribe("S", "x");
  b->Subscribe("MARK", "x");
  c->Subscribe("S", "all");
  c->Subscribe("MARK", "x");
  d->Subscribe("all", "y");
  for (auto* client : {a.get(), b.get(), c.get(), d.get()}) ASSERT_TRUE(client->Connect());
  // Each subscriber sends to a, which proves that its own registrations are in place before a
  // publishes.
  for (auto* client : {b.get(), c.get(), d.get()}) Sync(*client, *a);

  a->Publish("S", "x", 1);
  a->Publish("S", "y", 2);
  a->Publish("T", "y", 3);
  a->Publish("MARK", "x", 4);  // everything before it has reached b and c
  ASSERT_TRUE(b->WaitCount(2));
  ASSERT_TRUE(c->WaitCount(3));
  ASSERT_TRUE(d->WaitCount(2));
  EXPECT_EQ(b->Ns(), (std::vector<int>{1, 4}));
  EXPECT_EQ(c->Ns(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(d->Ns(), (std::vector<int>{2, 3}));
  EXPECT_EQ(b->recorder.Locked([&] { return b->recorder.messages[0].ip; }), 0x7F000001);  // 127.0.0.1

  b->Unsubscribe("S", "x");
  // Without this the broker might route frame 5 before it has handled the unsubscription, as the
  // two come over different connections.
  Sync(*b, *a);
  a->Publish("S", "x", 5);
  a->Publish("MARK", "x", 6);
  ASSERT_TRUE(b->WaitCount(3));
  ASSERT_TRUE(c->WaitCount(5));
  // The marker 6 follows 5 on the same connection, so 6 coming right after 4 shows that 5 was not
  // sent to b, rather than merely being late.
  EXPECT_EQ(b->Ns(), (std::vector<int>{1, 4, 6}));
  EXPECT_EQ(c->Ns(), (std::vector<int>{1, 2, 4, 5, 6}));
}

// The subject QARN is routed like any other: a frame published on it by a client reaches a
// subscription to (QARN, all) with its object and number unchanged.
TEST_F(QarnTest, AdminMessagesReachSubscribersOfTheBusSubject) {
  StartBroker();
  auto a = NewClient("A"), b = NewClient("B");
  a->Subscribe("SYNC", "x");
  b->Subscribe("QARN", "all");
  ASSERT_TRUE(a->Connect());
  ASSERT_TRUE(b->Connect());
  Sync(*b, *a);
  a->Publish("QARN", "ops", 7);
  ASSERT_TRUE(b->WaitCount(1));
  b->recorder.Locked([&] {
    EXPECT_EQ(b->recorder.messages[0].subject, "QARN");
    EXPECT_EQ(b->recorder.messages[0].object, "ops");
    EXPECT_EQ(b->recorder.messages[0].n, 7);
    return 0;
  });
}

// The window client delivers through the message queue of the thread that owns it, here the test's
// own. The test therefore has to dispatch messages while it waits; blocking in the recorder's
// WaitFor would hold up the very thread that delivers.
TEST_F(QarnTest, AWindowClientGetsEverythingOnItsOwnThread) {
  StartBroker();
  auto a = NewClient("A");
  a->Subscribe("SYNC", "x");
  ASSERT_TRUE(a->Connect());

  Recorder recorder;
  UFC::MWinApp win(nullptr, port_, 8192);
  win.SetApplicationName("W");
  win.SetListener(&recorder);
  UFC::MSubscriber sub("sub", "S", "all");
  sub.SetListener(&recorder);
  win.Subscribe(&sub);
  Pump pump(win);
  ASSERT_EQ(win.Connect(10), 1);
  // Empties the message queue, then checks the condition, then waits briefly for more, up to 60
  // seconds in all.
  auto pumpUntil = [&](const std::function<bool()>& pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
      if (recorder.Locked(pred)) return true;
      WaitMessageTimeout(50);
    }
    return false;
  };
  ASSERT_TRUE(pumpUntil([&] { return recorder.connected == 1; }));
  // Does for the window client what Sync does for a Client: once a has this frame, the broker has
  // handled the subscription to S.
  win.Publish("SYNC", "x", UFC::MTree(), 0);
  ASSERT_TRUE(a->recorder.WaitFor([&] { return !a->recorder.messages.empty(); }));
  for (int i = 0; i < 100; ++i) a->Publish("S", "o", i);
  ASSERT_TRUE(pumpUntil([&] { return recorder.messages.size() == 100; }));
  recorder.Locked([&] {
    for (int i = 0; i < 100; ++i) {
      // The place in the list equals the number sent, which shows both that nothing is missing and
      // that the order held.
      EXPECT_EQ(recorder.messages[i].n, i);
      EXPECT_EQ(recorder.messages[i].thread, std::this_thread::get_id());
    }
    return 0;
  });
}

// The client connects once and disconnects before publishing. The frames published meanwhile
// return 0 and must not reach b; the next Connect has to deliver them in the order 1, 2, 3 without
// being published again.
TEST_F(QarnTest, WhatWasStoredOfflineReachesSubscribersAfterTheNextConnect) {
  StartBroker();
  auto a = NewClient("OFF"), b = NewClient("B");
  b->Subscribe("S", "all");
  ASSERT_TRUE(b->Connect());
  ASSERT_TRUE(a->Connect());  // creates the empty queue file
  ASSERT_EQ(a->app->Disconnect(), 1);
  for (int n = 1; n <= 3; ++n) {
    UFC::MTree tree;
    EXPECT_EQ(a->app->Publish("S", "o", *MakeTree(tree, n), 1), 0);  // kept for later
  }
  ASSERT_TRUE(a->recorder.WaitFor([&] { return a->recorder.HasStatus(UFC::MApp::kStatusNotConnected); }));
  // Checked before the reconnect, so that the three frames below can only come from the stored
  // ones.
  EXPECT_TRUE(b->Ns().empty());
  ASSERT_EQ(a->app->Connect(10), 1);
  ASSERT_TRUE(b->WaitCount(3));
  EXPECT_EQ(b->Ns(), (std::vector<int>{1, 2, 3}));
}

// A publisher thread keeps the stream running while the broker is killed, so the loss hits clients
// in the middle of sending and receiving. Each of them must report a status, and the subscribers
// must no longer count as connected.
TEST_F(QarnTest, ABrokerKilledMidStreamIsReportedByEveryClient) {
  StartBroker();
  auto pub = NewClient("P");
  std::vector<std::unique_ptr<Client>> subs;
  pub->Subscribe("SYNC", "x");
  ASSERT_TRUE(pub->Connect());
  for (int i = 0; i < 3; ++i) {
    subs.push_back(NewClient("S"));
    subs.back()->Subscribe("FLOW", "all");
    ASSERT_TRUE(subs.back()->Connect());
    Sync(*subs.back(), *pub);
  }
  std::atomic<bool> go{true};
  std::thread publisher([&] {
    for (int n = 0; go; ++n) {
      // Publish returns 0 once the connection is lost, which ends the thread even before go is
      // cleared.
      if (pub->Publish("FLOW", "o", n) == 0) break;
      if (n % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Makes sure that frames are flowing to every subscriber before the kill.
  for (auto& s : subs) ASSERT_TRUE(s->WaitCount(100));
  qarn_->Kill();
  for (auto& s : subs)
    EXPECT_TRUE(s->recorder.WaitFor([&] { return s->recorder.HasStatus(UFC::MApp::kStatusReceive); }));
  // The publisher may notice the loss while reading or while sending, whichever comes first, so
  // either status will do.
  EXPECT_TRUE(pub->recorder.WaitFor([&] {
    return pub->recorder.HasStatus(UFC::MApp::kStatusReceive) || pub->recorder.HasStatus(UFC::MApp::kStatusSend);
  })) << ::testing::PrintToString(pub->recorder.Locked([&] { return pub->recorder.statuses; }));
  go = false;
  // The thread uses pub and go, so it must end before they are destroyed.
  publisher.join();
  for (auto& s : subs) EXPECT_FALSE(s->app->IsConnected());
}

// 20 publishers, 10,000 frames each, to two subscribers: nothing lost, each
// publisher's frames in order.
TEST_F(QarnTest, TwentyPublishersLoseNothing) {
  StartBroker();
  constexpr int kPublishers = 20, kEach = 10000;
  std::vector<std::unique_ptr<Client>> subs;
  for (int i = 0; i < 2; ++i) {
    subs.push_back(NewClient("SUB"));
    subs.back()->Subscribe("LOAD", "all");
    ASSERT_TRUE(subs.back()->Connect());
  }
  std::vector<std::unique_ptr<Client>> pubs;
  for (int p = 0; p < kPublishers; ++p) {
    pubs.push_back(NewClient("PUB"));
    pubs.back()->Subscribe("SYNC", "x");
    ASSERT_TRUE(pubs.back()->Connect());
  }
  // Both subscriptions must be in place before the first LOAD frame, or the count of 200,000 could
  // not be reached.
  for (auto& s : subs) Sync(*s, *pubs[0]);

  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int p = 0; p < kPublishers; ++p)
    threads.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        UFC::MTree tree;
        // One number carries publisher and position: frame 5 of publisher 3 is 30005.
        tree.AddInt("N", p * kEach + i);
        if (pubs[p]->app->Publish("LOAD", "o", tree, 0) != 1) ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (auto& s : subs) {
    ASSERT_TRUE(s->WaitCount(kPublishers * kEach, std::chrono::seconds(240)));
    std::vector<int> next(kPublishers, 0);
    for (int n : s->Ns("LOAD")) {
      // Frames of different publishers may mix freely, but each publisher's must come without gap
      // or repeat: for 30005, next[3] has to be 5.
      ASSERT_EQ(n % kEach, next[n / kEach]) << "publisher " << n / kEach;
      ++next[n / kEach];
    }
    // An empty status list shows that the subscriber went through the load without an error
    // report.
    EXPECT_TRUE(s->recorder.Locked([&] { return s->recorder.statuses.empty(); }));
  }
}

// A subscriber that stops taking frames is cut off at its backlog bound; the
// others go on receiving everything.
TEST_F(QarnTest, ASlowClientIsDroppedWithoutStallingTheOthers) {
  StartBroker({"--max-backlog", "1048576"});
  auto pub = NewClient("P"), fast = NewClient("FAST"), slow = NewClient("SLOW");
  pub->Subscribe("SYNC", "x");
  fast->Subscribe("FLOW", "all");
  slow->Subscribe("FLOW", "all");
  std::atomic<bool> hold{true};
  // The gate blocks the slow client's recorder for as long as hold is set, so its frames pile up
  // on the broker's side.
  slow->recorder.gate = [&](const Received&) {
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  for (auto* c : {pub.get(), fast.get(), slow.get()}) ASSERT_TRUE(c->Connect());
  Sync(*fast, *pub);
  Sync(*slow, *pub);

  // The 100,000 frames carry 10,000,000 bytes of padding alone, far above the bound of 1,048,576
  // bytes. They go out in windows of 1000, each sent only after the fast client has received the
  // one before.
  constexpr int kTotal = 100000, kWindow = 1000;
  std::string padding(100, 'p');
  for (int sent = 0; sent < kTotal; sent += kWindow) {
    for (int i = sent; i < sent + kWindow; ++i) {
      UFC::MTree tree;
      tree.AddInt("N", i);
      tree.Add(new UFC::MNode("PAD", padding.c_str()));
      ASSERT_EQ(pub->app->Publish("FLOW", "o", tree, 0), 1);
    }
    // Pace by the fast one only: it must never near the bound itself.
    ASSERT_TRUE(fast->WaitCount(static_cast<size_t>(sent + kWindow)));
  }
  EXPECT_EQ(fast->Ns().size(), static_cast<size_t>(kTotal));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The broker is another process and logs in its own time, so its log is read again until the
  // message shows up.
  while (qarn_->Log().find("above the bound") == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(qarn_->Log().find("SLOW"), std::string::npos) << qarn_->Log();
  EXPECT_NE(qarn_->Log().find("above the bound"), std::string::npos) << qarn_->Log();
  // Released only after the broker has logged the drop; the slow client can then work through what
  // it already holds and find the connection closed.
  hold = false;
  EXPECT_TRUE(slow->recorder.WaitFor([&] { return slow->recorder.HasStatus(UFC::MApp::kStatusReceive); },
                                     std::chrono::seconds(120)));
  EXPECT_EQ(qarn_->Log().find("PAD"), std::string::npos);  // contents never logged
}

TEST_F(QarnTest, ASecondBrokerOnATakenPortExitsQuietly) {
  StartBroker();
  // Sharing the folder does no harm, since every QarnProcess has a port file and log of its own.
  QarnProcess second(dir_.Path(), {}, port_);
  EXPECT_EQ(second.WaitExit(std::chrono::seconds(20)), 0);
  // Quietly means more than status 0: nothing may be written to output or errors either.
  EXPECT_TRUE(second.Log().empty()) << second.Log();
  auto a = NewClient("A");
  EXPECT_TRUE(a->Connect());  // the first one still serves
}

// A raw loopback connection to the broker; true when the broker closed it within 30 s.
bool BrokerCloses(int port, const std::vector<unsigned char>& bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  bool closed = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!closed && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    // Polls in steps of 100 ms so that the deadline is checked even when nothing arrives.
    if (poll(&p, 1, 100) == 1) {
      unsigned char buffer[256];
      // Anything the broker sends first is read and thrown away; only an end of stream or an error
      // counts as closed.
      closed = recv(fd, buffer, sizeof buffer, 0) <= 0;
    }
  }
  close(fd);
  return closed;
}

// A connect message as bytes, highest byte first: act 71, two zero words, body size 6, checksum 77
// = 71 + 6. The body is the length 2 followed by "M" and its closing zero, 4 + 2 bytes.
const std::vector<unsigned char> kHello = {0, 0, 0, 71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 77, 0, 0, 0, 2, 'M', 0};

TEST_F(QarnTest, MalformedInputDropsOnlyThatClient) {
  StartBroker();
  auto live = NewClient("LIVE");
  live->Subscribe("S", "all");
  ASSERT_TRUE(live->Connect());
  // Puts a good connect message in front, so that the bad header is judged as coming from an
  // accepted client.
  auto with = [](std::vector<unsigned char> bytes) {
    std::vector<unsigned char> all = kHello;
    all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  // Each case has one thing wrong. The first says 65 where 64 + 0 = 64 is right. The next two have
  // good checksums, so only the size can be refused: 64 - 1 = 63, and 0x7FFFFFFF + 64 =
  // 0x8000003F. The garbage is padded to 20 bytes, a full header's length, so the broker need not
  // wait for more.
  const std::vector<Case> cases = {
      {"bad checksum", with({0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65})},
      {"negative size", with({0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 63})},
      {"huge size", with({0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0x3F})},
      {"garbage before the connect message", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1',
                                              '\r', '\n', '\r', '\n', 0, 0}},
  };
  for (const auto& c : cases) EXPECT_TRUE(BrokerCloses(port_, c.bytes)) << c.what;
  auto pub = NewClient("P");
  ASSERT_TRUE(pub->Connect());
  // A client connected before the bad ones must still receive from one that came after them.
  pub->Publish("S", "x", 1);
  EXPECT_TRUE(live->WaitCount(1));
  // Here -1 is the good outcome: the process had not ended within the second.
  EXPECT_EQ(qarn_->WaitExit(std::chrono::seconds(1)), -1) << "the broker must still run";
}

// With a ping every 0.2 s and 3 s to answer, the silent client has to be dropped well within the
// 30 s allowed, while the live one is under the same rule all along and must come through without
// a status.
TEST_F(QarnTest, ClientsThatStopAnsweringPingsAreDroppedAndLiveOnesStay) {
  StartBroker({"--ping-interval", "0.2", "--ping-timeout", "3"});
  auto live = NewClient("LIVE");
  ASSERT_TRUE(live->Connect());

  // A client that says hello and then never answers.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A valid connect message, so that the connection can only be dropped for its silence and not
  // for its input.
  const unsigned char hello[] = {0, 0, 0, 71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 77,
                                 0, 0, 0, 2, 'M', 0};
  ASSERT_EQ(send(fd, hello, sizeof hello, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof hello));
  bool closed = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!closed && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) == 1) {
      unsigned char buffer[256];
      // Pings are taken off the socket but never answered, so the loop goes on until the broker
      // closes.
      closed = recv(fd, buffer, sizeof buffer, 0) <= 0;
    }
  }
  close(fd);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(live->app->IsConnected());
  EXPECT_TRUE(live->recorder.Locked([&] { return live->recorder.statuses.empty(); }));
}

}  // namespace
