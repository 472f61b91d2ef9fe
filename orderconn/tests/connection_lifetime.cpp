// Lifetimes of the connection core's threads and deferred calls: nothing of a
// session may outlive the core, and nothing of an old logon may end a later
// one. Meant for the sanitizers as much as for their assertions.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/TDeferredCall.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/TMdTransport.h"
#include "orderconn/tests/RecordingListener.h"
#include "orderconn/tests/SimulatorFixture.h"
#include "testing/fakebroker/BusTestSupport.h"

using coretest::Clock;
using coretest::PumpFor;
using coretest::PumpUntil;
using coretest::RecordingListener;
using std::chrono::milliseconds;
using UFC::TDunmarConnection;

namespace {

// Ceiling for waits on things that should happen; running into it fails the assertion around the
// wait. Checks of how long something took use recorded clock values instead.
constexpr auto kPatience = milliseconds(30000);

// The 200 ms of logoffDelayMs must stay above the 100 ms that DestroyedWithin100msOfARefusal pumps
// before it destroys the core, and above the 50 ms that separate the refusal from the acceptance
// in the last test.
UFC::TDunmarTimings Quick(int replyTimeoutMs = 400) {
  UFC::TDunmarTimings t;
  t.connectedDelayMs = 20;
  t.connectPollMs = 10;
  t.logonDelayMs = 20;
  t.replyTimeoutMs = replyTimeoutMs;
  t.logoffDelayMs = 200;
  return t;
}

// The core keeps a plain pointer to the listener, so tests declare the listener first and the core
// is destroyed before it. The timings are set before the core is handed out, hence before any
// Logon can start a thread that reads them.
std::unique_ptr<TDunmarConnection> NewCore(RecordingListener& listener, const char* app,
                                           const UFC::TDunmarTimings& timings = Quick()) {
  auto core = std::make_unique<TDunmarConnection>(nullptr, OrderconnResourceModule(), app, &listener, 1);
  core->SetTimings(timings);
  return core;
}

TEST(DeferredCall, RunsOnTheCreatingThreadAfterItsDelay) {
  UFC::TDeferredCall deferred;
  std::thread::id ranOn;
  int runs = 0;
  // Read before Schedule, so the measured span covers the whole delay and cannot come out short of
  // 100 ms.
  const auto scheduled = Clock::now();
  Clock::time_point ranAt;
  deferred.Schedule(100, [&] {
    ++runs;
    ranOn = std::this_thread::get_id();
    ranAt = Clock::now();
  });
  EXPECT_TRUE(deferred.IsPending());
  ASSERT_TRUE(PumpUntil([&] { return runs == 1; }, kPatience));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_GE(ranAt - scheduled, milliseconds(100));
  EXPECT_FALSE(deferred.IsPending());
  // Pumping for longer than the delay again would expose a call that repeats: runs would be 2.
  PumpFor(milliseconds(150));
  EXPECT_EQ(runs, 1);
}

TEST(DeferredCall, CancelledOrReplacedCallsNeverRun) {
  UFC::TDeferredCall deferred;
  std::vector<int> ran;
  deferred.Schedule(20, [&] { ran.push_back(1); });
  std::this_thread::sleep_for(milliseconds(60));  // posted by now, not yet pumped
  deferred.Cancel();
  deferred.Schedule(10, [&] { ran.push_back(2); });
  // The second call is replaced before anything is pumped. Of 1 (cancelled after its time had
  // passed), 2 (replaced) and 3, just 3 may end up in the vector.
  deferred.Schedule(30, [&] { ran.push_back(3); });
  ASSERT_TRUE(PumpUntil([&] { return !ran.empty(); }, kPatience));
  PumpFor(milliseconds(100));
  EXPECT_EQ(ran, std::vector<int>{3});
}

TEST(DeferredCall, DestroyedBeforeItsTimeItNeverRuns) {
  // Declared outside the block, so a call that wrongly ran after the destruction would still write
  // to a live variable and be counted.
  int runs = 0;
  {
    UFC::TDeferredCall deferred;
    deferred.Schedule(10, [&] { ++runs; });
    std::this_thread::sleep_for(milliseconds(50));  // the call waits in the queue
  }
  PumpFor(milliseconds(100));
  EXPECT_EQ(runs, 0);
}

class LifetimeTest : public ordertest::SimulatorFixture {
 protected:
  // Called by each test that needs a bus rather than from SetUp, because the first lifetime test
  // runs without one.
  void StartBus() {
    StartQarnAndSimulator({{"U1", "pw-u1", 0}, {"U2", "pw-u2", 0}});
  }
  size_t LogonCommands() const {
    size_t n = 0;
    // The comparison gives 0 or 1, so the sum is the number of logon commands seen since the
    // simulator started.
    for (const auto& m : sim_->Commands()) n += m.Command() == 10001;
    return n;
  }
};

TEST_F(LifetimeTest, DestroyedRightAfterALogonIssuedBeforeAnyConnect) {
  for (int i = 0; i < 5; ++i) {
    RecordingListener listener;
    auto core = NewCore(listener, "Early");
    core->Logon(20000, "U1", "pw", "1", 2);
    // Rounds 1 and 3 give the logon thread 15 ms to get going; rounds 0, 2 and 4 destroy the core
    // at once, so the stop meets the thread at different stages.
    if (i % 2 == 1) std::this_thread::sleep_for(milliseconds(15));
    const auto start = Clock::now();
    core.reset();
    EXPECT_LT(Clock::now() - start, milliseconds(10000)) << "the logon thread is stopped, not waited out";
  }
}

TEST_F(LifetimeTest, DestroyedWhileTheLogonThreadWaitsToSend) {
  StartBus();
  // The core is destroyed 0, 5 or 30 ms after Logon, far inside the 5000 ms the thread has to wait
  // before it may send.
  for (int delay : {0, 5, 30}) {
    RecordingListener listener;
    UFC::TDunmarTimings t = Quick();
    t.logonDelayMs = 5000;  // the stop must cut it short
    auto core = NewCore(listener, "Waiting", t);
    ASSERT_TRUE(Connect(*core, listener));
    core->Logon(20000, "U1", "pw-u1", "1", 2);
    std::this_thread::sleep_for(milliseconds(delay));
    core.reset();
  }
  // Time for a command that slipped out to reach the simulator. The count then covers all three
  // cores together.
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(LogonCommands(), 0u);
}

TEST_F(LifetimeTest, DestroyedWithin100msOfARefusal) {
  StartBus();
  for (int delay : {0, 50, 100}) {
    RecordingListener listener;
    auto core = NewCore(listener, "Refused");
    ASSERT_TRUE(Connect(*core, listener));
    core->Logon(20000, "U1", "wrong", "1", 2);
    ASSERT_TRUE(PumpUntil([&] { return listener.Count("logon") == 1; }, kPatience));
    ASSERT_FALSE(listener.First("logon")->flag);
    PumpFor(milliseconds(delay));
    core.reset();  // the deferred disconnect is pending: it must go with the core
    // 300 ms passes the 200 ms logoff delay even from a start of 0, so a call that outlived the
    // core would run here and reach the listener, which still exists.
    PumpFor(milliseconds(300));
    EXPECT_EQ(listener.Count("disconnected"), 0);
  }
}

TEST_F(LifetimeTest, ANewSessionSurvivesTheFirstLogonsTimeOut) {
  StartBus();
  bustest::LogCapture log;
  RecordingListener listener;
  auto core = NewCore(listener, "Again", Quick(600));
  ASSERT_TRUE(Connect(*core, listener));
  sim_->QueueLogonPlan({});  // the first logon gets no reply
  core->Logon(20000, "U1", "pw-u1", "1", 2);
  // Without this wait the disconnect could come before the first logon was published, and the test
  // would miss the case of a thread already waiting for its reply.
  ASSERT_TRUE(sim_->WaitCommands(1, kPatience));  // its thread now waits for the reply
  core->Disconnect();
  ASSERT_TRUE(PumpUntil([&] { return listener.Count("disconnected") == 1; }, kPatience));
  ASSERT_TRUE(Connect(*core, listener));
  core->Logon(20000, "U1", "pw-u1", "1", 2);
  ASSERT_TRUE(PumpUntil([&] { return listener.Count("logon") == 1; }, kPatience));
  ASSERT_TRUE(listener.First("logon")->flag);
  PumpFor(milliseconds(1000));  // well past the first logon's time-out
  // The one disconnect is the explicit one above; a second would come from the old logon's 600 ms
  // wait ending the new session.
  EXPECT_EQ(listener.Count("disconnected"), 1);
  EXPECT_TRUE(core->IsLoggedOn());
  EXPECT_EQ(core->Transport()->IsConnected(), 1);
  // The logged text says 10sec whatever the time-out is set to, so it also matches the 600 ms used
  // here.
  EXPECT_EQ(log.Count(" Wait for logon reply timeout.(10sec)"), 0);
}

TEST_F(LifetimeTest, ASecondReplyNeitherLeaksNorCutsTheNextLogonsWaitShort) {
  StartBus();
  bustest::LogCapture log;
  RecordingListener listener;
  auto core = NewCore(listener, "Twice", Quick(500));
  ASSERT_TRUE(Connect(*core, listener));
  // One logon gets two acceptances, 70 at once and 71 after 150 ms, both well inside the 500 ms
  // reply time-out.
  sim_->QueueLogonPlan({gateway::LogonReply::Accept(70), gateway::LogonReply::Accept(71).After(milliseconds(150))});
  core->Logon(20000, "U1", "pw-u1", "1", 2);
  ASSERT_TRUE(PumpUntil([&] { return listener.Count("logon") == 2; }, kPatience));
  EXPECT_TRUE(listener.events.back().flag);
  EXPECT_EQ(core->ConnectionID(), 71);
  // The second acceptance replaces the recovery subscription instead of adding one: U170 goes,
  // U171 comes, and the total stays at 13.
  EXPECT_EQ(core->SubscriptionCount(), 13);
  EXPECT_FALSE(core->HasSubscription("RECOVER", "U170"));
  EXPECT_TRUE(core->HasSubscription("RECOVER", "U171"));

  // The second reply signalled the event with nobody waiting. A logon that
  // then gets no reply must still wait its whole time and then disconnect.
  sim_->QueueLogonPlan({});
  const auto again = Clock::now();
  core->Logon(20000, "U1", "pw-u1", "1", 2);
  ASSERT_TRUE(PumpUntil([&] { return listener.Count("disconnected") == 1; }, kPatience));
  // An event left signalled by the second reply would end this wait almost at once, giving a span
  // far below 500 ms.
  EXPECT_GE(listener.events.back().at - again, milliseconds(500));
  EXPECT_EQ(log.Count(" Wait for logon reply timeout.(10sec)"), 1);
  EXPECT_EQ(listener.Count("logon"), 2);
}

TEST_F(LifetimeTest, AnAcceptanceRightAfterARefusalStillEndsInTheRefusalsDisconnect) {
  StartBus();
  RecordingListener listener;
  auto core = NewCore(listener, "Late");
  ASSERT_TRUE(Connect(*core, listener));
  // A refusal and then, within the refusal's delay, an acceptance: the
  // refusal's disconnect goes ahead, as the gateway's first word asked.
  sim_->QueueLogonPlan({gateway::LogonReply::Refuse("no"), gateway::LogonReply::Accept(5).After(milliseconds(50))});
  core->Logon(20000, "U1", "pw-u1", "1", 2);
  // Both replies must reach the listener first, which shows that the acceptance was handled and
  // still did not call off the pending disconnect.
  ASSERT_TRUE(PumpUntil([&] { return listener.Count("logon") == 2; }, kPatience));
  ASSERT_TRUE(PumpUntil([&] { return listener.Count("disconnected") == 1; }, kPatience));
  EXPECT_FALSE(core->IsLoggedOn());
  EXPECT_EQ(core->SubscriptionCount(), 0);
}

}  // namespace
