// The connection core end to end: the real qarn on loopback, the gateway
// simulator in-process, the core on the test's thread, which pumps its
// messages as the automation client would.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bus/MWinApp.h"
#include "gateway/GatewaySimulator.h"
#include "gateway/tests/GatewayTestSupport.h"
#include "orderconn/OrderSequences.h"
#include "orderconn/records/OrderconnResources.h"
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

// Generous limit for expected events, so that a slow machine does not fail a test; the delays
// under test are checked against recorded times.
constexpr auto kPatience = milliseconds(30000);

// Bus and simulator are started anew in SetUp, so command counts begin at 0 in each test and
// absolute numbers such as WaitCommands(2) can be used.
class SessionTest : public ordertest::SimulatorFixture {
 protected:
  void SetUp() override {
    // The third value is 1 for ADM alone, the one user for whom the tests expect IsAdministrator
    // to return 1.
    StartQarnAndSimulator({{"U1", "pw-u1", 0}, {"ADM", "pw-adm", 1}, {"U2", "pw-u2", 0}});
  }
  // Short waits, unless a test asks for the real ones.
  static UFC::TDunmarTimings Quick() {
    UFC::TDunmarTimings t;
    t.connectedDelayMs = 50;
    t.connectPollMs = 10;
    t.logonDelayMs = 50;
    // NoReplyWithinTheTimeOutEndsTheBusConnection expects at least 350 ms between command and
    // disconnect; lowering this value means lowering that bound too.
    t.replyTimeoutMs = 400;
    t.logoffDelayMs = 200;
    return t;
  }
  // Tests that check the real waits pass a default-constructed TDunmarTimings. The listener is
  // held by pointer and must outlive the core.
  std::unique_ptr<TDunmarConnection> NewCore(RecordingListener& listener, const char* app = "Session",
                                             const UFC::TDunmarTimings& timings = Quick()) {
    auto core = std::make_unique<TDunmarConnection>(nullptr, OrderconnResourceModule(), app, &listener, 1);
    core->SetTimings(timings);
    return core;
  }
  // The logon commands (10001) the simulator received, in order.
  std::vector<gateway::BusMessage> Logons() const {
    // Messages are copied out, so the result stays usable while the simulator goes on receiving.
    std::vector<gateway::BusMessage> found;
    for (auto& m : sim_->Commands())
      if (m.Command() == 10001) found.push_back(m);
    return found;
  }
  // Returns true for a refusal as well as for an acceptance, since both raise a logon event;
  // callers look at the event's flag. Comparing with the earlier count lets it be used again on a
  // listener that already has logon events.
  bool LogOn(TDunmarConnection& core, RecordingListener& listener, const char* id, const char* password, int type) {
    const int before = listener.Count("logon");
    core.Logon(20005, id, password, "12345", type);
    return PumpUntil([&] { return listener.Count("logon") > before; }, kPatience);
  }
};

TEST_F(SessionTest, OnConnectedComesOnTheCreatingThreadNoSoonerThan330msAfterTheAcknowledgement) {
  RecordingListener listener;
  auto core = NewCore(listener, "Session", UFC::TDunmarTimings{});
  ASSERT_EQ(core->Connect("127.0.0.1", port_), 1);
  // The acknowledgement is posted to this thread; it cannot be handled
  // before its message is taken from the queue.
  Clock::time_point acknowledged{};
  const auto until = Clock::now() + kPatience;
  // Pumps by hand instead of through PumpUntil, because the test has to see the acknowledgement
  // message itself go by.
  while (listener.Count("connected") == 0 && Clock::now() < until) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Stamped before the dispatch: the handler starts the delay, so a stamp taken afterwards
      // could make the measured span shorter than 330 ms.
      if (msg.message == UFC::MWinApp::kMsgConnected) acknowledged = Clock::now();
      DispatchMessage(&msg);
    }
    // Keeps the loop from spinning between messages while the deadline is still checked.
    WaitMessageTimeout(20);
  }
  ASSERT_EQ(listener.Count("connected"), 1);
  // A stamp never set would make the next comparison pass for nothing, as the span would count
  // from the clock's epoch.
  ASSERT_NE(acknowledged, Clock::time_point{});
  EXPECT_GE(listener.First("connected")->at - acknowledged, milliseconds(330));
  EXPECT_EQ(listener.First("connected")->thread, std::this_thread::get_id());
  EXPECT_EQ(listener.Count("disconnected"), 0);
}

TEST_F(SessionTest, TheLogonCommandGoesOutWithItsFieldsInOrderAfterTheSocketConnects) {
  // Created before the core, so the password check at the end covers everything logged from
  // construction on.
  coretest::LogLines log;
  RecordingListener listener;
  auto core = NewCore(listener, "Session", UFC::TDunmarTimings{});
  core->Logon(20005, "U1", "pw-u1", "12345", 2);  // before the connect: the thread waits for the socket
  PumpFor(milliseconds(100));
  EXPECT_EQ(sim_->CommandCount(), 0u);
  // Measured from before Connect. The logon was issued at least 100 ms earlier, so counting from
  // there would not show that the thread waited for the connection.
  const auto connecting = Clock::now();
  ASSERT_EQ(core->Connect("127.0.0.1", port_), 1);
  ASSERT_TRUE(PumpUntil([&] { return listener.Count("logon") == 1; }, kPatience));
  const auto logons = Logons();
  ASSERT_EQ(logons.size(), 1u);
  const gateway::BusMessage& command = logons[0];
  EXPECT_GE(command.at - connecting, milliseconds(330));
  EXPECT_EQ(command.subject, "OG.ADMIN");
  EXPECT_EQ(command.object, core->SessionKey().c_str());
  EXPECT_EQ(command.Names(), (std::vector<std::string>{"CMD", "Ver", "ID", "PASSWD", "ACCOUNT", "IP"}));
  EXPECT_EQ(command.Int("Ver"), 20005);
  EXPECT_EQ(command.Text("ID"), "U1");
  EXPECT_EQ(command.Text("PASSWD"), "pw-u1");
  // The account passed in was 12345; the command carries it with 00 appended.
  EXPECT_EQ(command.Text("ACCOUNT"), "1234500");
  EXPECT_FALSE(command.Text("IP").empty());
  EXPECT_TRUE(listener.events.back().flag);
  EXPECT_TRUE(core->IsLoggedOn());
  EXPECT_TRUE(log.Contains(" User:[U1] send logon message."));
  EXPECT_FALSE(log.Contains("pw-u1")) << "the password is never logged";
}

TEST_F(SessionTest, AcceptedLogonsSubscribeByConnectionTypeAndForAnAdministrator) {
  struct Case {
    const char* id;
    const char* password;
    int type;
    int subscriptions;
    const char* executionsObject;
  };
  // Type 0 gets 2 subscriptions, types 1 and 2 get 13. The last column is the object of the
  // execution subjects: the user's own ID, or "all" for an administrator; null skips those checks.
  const std::vector<Case> cases = {{"U1", "pw-u1", 2, 13, "U1"}, {"ADM", "pw-adm", 2, 13, "all"},
                                   {"U2", "pw-u2", 0, 2, nullptr}, {"ADM", "pw-adm", 1, 13, "all"}};
  int app = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " type " + std::to_string(c.type));
    RecordingListener listener;
    auto core = NewCore(listener, ("Accept" + std::to_string(app++)).c_str());
    ASSERT_TRUE(Connect(*core, listener));
    ASSERT_TRUE(LogOn(*core, listener, c.id, c.password, c.type));
    const coretest::Event& reply = *listener.First("logon");
    EXPECT_TRUE(reply.flag);
    EXPECT_GE(reply.number, 1);
    // Multiples of 512 are not valid connection numbers: 511 and 513 pass, 512 and 1024 fail.
    EXPECT_EQ(reply.number % 512 != 0, true);
    EXPECT_EQ(core->ConnectionID(), reply.number);
    EXPECT_EQ(core->IsAdministrator(), std::string(c.id) == "ADM" ? 1 : 0);
    // User ID and connection number joined without a separator: U1 with connection 7 gives U17.
    const std::string recoveryKey = std::string(c.id) + std::to_string(reply.number);
    EXPECT_TRUE(core->HasSubscription("OG.ADMIN", core->SessionKey().c_str()));
    EXPECT_TRUE(core->HasSubscription("RECOVER", recoveryKey.c_str()));
    // The two subscriptions checked just above are the whole set for type 0; the other types add
    // 11 more.
    EXPECT_EQ(core->SubscriptionCount(), c.subscriptions);
    if (c.executionsObject != nullptr) {
      for (const char* s : {"CONFIRM.FUT", "CONFIRM.PATS", "FILL.OTC", "FILL.PATS"})
        EXPECT_TRUE(core->HasSubscription(s, c.executionsObject)) << s;
      EXPECT_TRUE(core->HasSubscription("NEWS.RESPONSE", c.id));
    }
    core->Disconnect();
    // Checked before any pumping: the subscriptions are gone when Disconnect returns, while the
    // disconnected event still has to be waited for.
    EXPECT_EQ(core->SubscriptionCount(), 0);
    ASSERT_TRUE(PumpUntil([&] { return listener.Count("disconnected") == 1; }, kPatience));
  }
}

TEST_F(SessionTest, ARefusalIsReportedThenOneDisconnectAboutHalfASecondLater) {
  struct Case {
    const char* name;
    std::function<void(gateway::GatewaySimulator&)> script;
    const char* password;
    std::string text;
    int cid;
  };
  // The first case has no script, so the simulator itself turns the wrong password down; its empty
  // text means the reply's text is not compared. The others send the right password and take their
  // refusal from a queued plan.
  const std::vector<Case> cases = {
      {"wrong password", nullptr, "wrong", "", 0},
      {"CID 0 with a text", [](auto& sim) { sim.QueueLogonPlan({gateway::LogonReply::Refuse("Go away", 0)}); },
       "pw-u1", "Go away", 0},
      {"negative CID", [](auto& sim) { sim.QueueLogonPlan({gateway::LogonReply::Refuse("Locked out", -7)}); },
       "pw-u1", "Locked out", -7},
  };
  int app = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener listener;
    auto core = NewCore(listener, ("Refuse" + std::to_string(app++)).c_str(), UFC::TDunmarTimings{});
    if (c.script) c.script(*sim_);
    ASSERT_TRUE(Connect(*core, listener));
    ASSERT_TRUE(LogOn(*core, listener, "U1", c.password, 2));
    // Copied, because more events are recorded before reply.at is used further down.
    const coretest::Event reply = *listener.First("logon");
    EXPECT_FALSE(reply.flag);
    EXPECT_EQ(reply.number, c.cid);
    if (!c.text.empty()) {
      EXPECT_EQ(reply.text, c.text);
    }
    EXPECT_EQ(core->SubscriptionCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return listener.Count("disconnected") == 1; }, kPatience));
    const auto delay = listener.events.back().at - reply.at;
    EXPECT_GE(delay, milliseconds(500));
    // Deliberately far above half a second, to allow for a loaded machine; the lower bound is the
    // exact part.
    EXPECT_LT(delay, milliseconds(10000));
    // Leaves time for a second disconnect to show up, which would make the count 2.
    PumpFor(milliseconds(200));
    EXPECT_EQ(listener.Count("disconnected"), 1);
    EXPECT_EQ(core->SubscriptionCount(), 0);
    EXPECT_FALSE(core->Transport()->IsConnected());
  }
}

TEST_F(SessionTest, PriceDecimalTablesComeWithTheReplyAsBytesOrText) {
  // The same tables are sent under both node types and must give the same decimals.
  for (int nodeType : {17, 3}) {
    SCOPED_TRACE(nodeType);
    auto reply = gateway::LogonReply::Accept().Tables("[FuturesProducts]\r\nTXF=1\r\nMXF=99\r\n",
                                                      "[OptionProducts]\r\nTXO=4\r\n");
    reply.tableNodeType = nodeType;
    sim_->QueueLogonPlan({reply});
    RecordingListener listener;
    auto core = NewCore(listener, ("Tables" + std::to_string(nodeType)).c_str());
    ASSERT_TRUE(Connect(*core, listener));
    ASSERT_TRUE(LogOn(*core, listener, "U1", "pw-u1", 2));
    ASSERT_TRUE(listener.First("logon")->flag);
    // The table has TXF but not TXFC1, so the contract is found through its product code.
    EXPECT_EQ(core->GetPriceDecimals(0, 0, "TXFC1"), 1);
    EXPECT_EQ(core->GetPriceDecimals(0, 0, "MXF"), 2) << "99 decimals count as missing";
    EXPECT_EQ(core->GetPriceDecimals(1, 0, "TXO"), 4);
    // TEO is missing from the option table, which gives 3; a missing futures product, like MXF
    // above, gives 2.
    EXPECT_EQ(core->GetPriceDecimals(1, 0, "TEO"), 3);
  }
}

TEST_F(SessionTest, CountersHeldElsewhereRefuseAnAcceptedLogon) {
  UFC::OrderSequences holder;  // another holder of the day's files, as another process would be
  // The name must be the core's application name, a dot and the user ID, here Held and U1. With
  // any other name the two would not compete for the same files and the logon would succeed.
  holder.OpenOrderSequences("Held.U1", 0, 0);
  RecordingListener listener;
  auto core = NewCore(listener, "Held");
  ASSERT_TRUE(Connect(*core, listener));
  ASSERT_TRUE(LogOn(*core, listener, "U1", "pw-u1", 2));
  const coretest::Event reply = *listener.First("logon");
  // The simulator accepts this logon; the refusal is the core's own. It reports number 0 and is
  // followed by a disconnect, as after a refusal from the gateway.
  EXPECT_EQ(reply.text, "User U1 already logon.");
  EXPECT_FALSE(reply.flag);
  EXPECT_EQ(reply.number, 0);
  EXPECT_EQ(core->ConnectionID(), 0);
  ASSERT_TRUE(PumpUntil([&] { return listener.Count("disconnected") == 1; }, kPatience));
  EXPECT_EQ(core->SubscriptionCount(), 0);
}

TEST_F(SessionTest, NoReplyWithinTheTimeOutEndsTheBusConnection) {
  bustest::LogCapture log;
  RecordingListener listener;
  auto core = NewCore(listener);
  ASSERT_TRUE(Connect(*core, listener));
  sim_->QueueLogonPlan({});
  core->Logon(20005, "U1", "pw-u1", "12345", 2);
  ASSERT_TRUE(PumpUntil([&] { return listener.Count("disconnected") == 1; }, kPatience));
  EXPECT_EQ(log.Count(" Wait for logon reply timeout.(10sec)"), 1);
  // A time-out raises no logon event, so a client learns of it through the disconnect alone.
  EXPECT_EQ(listener.Count("logon"), 0);
  EXPECT_FALSE(core->Transport()->IsConnected());
  // Has to hold before Logons()[0] is read below.
  ASSERT_EQ(Logons().size(), 1u);
  // Counted from the publish, a little before the simulator saw it.
  EXPECT_GE(listener.events.back().at - Logons()[0].at, milliseconds(350));
}

TEST_F(SessionTest, RecoverFinishedWithAndWithoutCount) {
  RecordingListener listener;
  auto core = NewCore(listener);
  ASSERT_TRUE(Connect(*core, listener));
  ASSERT_TRUE(LogOn(*core, listener, "U1", "pw-u1", 2));
  // A second bus client plays the gateway's part and publishes straight to the core's session key,
  // so the test decides whether COUNT is present.
  auto gatewaySide = std::make_unique<gwtest::PlainClient>(port_);
  ASSERT_TRUE(gatewaySide->Connect());
  const std::string key = core->SessionKey().c_str();
  ASSERT_TRUE(gatewaySide->Publish("OG.ADMIN", key, {gateway::IntField("CMD", 10004), gateway::IntField("COUNT", 42)}));
  ASSERT_TRUE(gatewaySide->Publish("OG.ADMIN", key, {gateway::IntField("CMD", 10004)}));
  ASSERT_TRUE(PumpUntil([&] { return listener.Count("recovered") == 2; }, kPatience));
  std::vector<int> counts;
  for (const auto& e : listener.events)
    if (e.kind == "recovered") counts.push_back(e.number);
  // A missing COUNT is reported as 0, and the events keep the order of publication.
  EXPECT_EQ(counts, (std::vector<int>{42, 0}));
}

TEST_F(SessionTest, RecoveriesAreSentOnlyWhileLoggedOnWithTheAdministratorFlag) {
  RecordingListener listener;
  auto core = NewCore(listener);
  ASSERT_TRUE(Connect(*core, listener));
  // Connected but not yet logged on: both calls are dropped, not queued for later, or they would
  // add to the command count at the end.
  core->Recover("000000", 2, 4);
  core->Recover2("000000", "235959", 2, 4);
  ASSERT_TRUE(LogOn(*core, listener, "ADM", "pw-adm", 2));
  ASSERT_EQ(core->IsAdministrator(), 1);
  // Times, type and market differ from those of the dropped calls, so the fields checked below
  // show which call got through.
  core->Recover2("090000", "100000", 1, 3);
  // The recovery has to arrive before Logoff, so that the calls after it are the only ones made
  // while logged off.
  ASSERT_TRUE(sim_->WaitCommands(2, kPatience));
  core->Logoff();
  core->Recover("000000", 2, 4);
  core->Recover2("000000", "235959", 2, 4);
  // Gives a wrongly sent command time to arrive before the commands are counted.
  PumpFor(milliseconds(200));
  const auto commands = sim_->Commands();
  ASSERT_EQ(commands.size(), 2u) << "only the logon and the recovery while logged on";
  EXPECT_EQ(commands[0].Command(), 10001);
  const gateway::BusMessage& recover = commands[1];
  EXPECT_EQ(recover.Names(),
            (std::vector<std::string>{"CMD", "BEGINTIME", "ENDTIME", "TYPE", "MARKET", "CID", "ID", "ADMIN"}));
  EXPECT_EQ(recover.Text("BEGINTIME"), "090000");
  EXPECT_EQ(recover.Text("ENDTIME"), "100000");
  EXPECT_EQ(recover.Int("TYPE"), 1);
  EXPECT_EQ(recover.Int("MARKET"), 3);
  EXPECT_EQ(recover.Text("ID"), "ADM");
  EXPECT_EQ(recover.Int("ADMIN"), 1);
  EXPECT_EQ(recover.object, core->SessionKey().c_str());
}

TEST_F(SessionTest, TheAccountLockIsSentOnlyWhileLoggedOn) {
  RecordingListener listener;
  auto core = NewCore(listener);
  ASSERT_TRUE(Connect(*core, listener));
  // Sent before the logon, so it must have no effect; otherwise the final count would be 4.
  core->LockThisAE(true);
  ASSERT_TRUE(LogOn(*core, listener, "U1", "pw-u1", 2));
  core->LockThisAE(true);
  // Counts from the start of the test: the logon is the first command, this lock the second, the
  // unlock below the third. Waiting each time ensures the simulator has the command before its
  // lock state is read.
  ASSERT_TRUE(sim_->WaitCommands(2, kPatience));
  EXPECT_TRUE(sim_->IsLocked("U1"));
  core->LockThisAE(false);
  ASSERT_TRUE(sim_->WaitCommands(3, kPatience));
  EXPECT_FALSE(sim_->IsLocked("U1"));
  core->Logoff();
  core->LockThisAE(true);
  PumpFor(milliseconds(200));
  const auto commands = sim_->Commands();
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].Command(), 10001);
  // Index 0 is the logon. Lock and unlock share command 10005 and differ in LOCK alone, 1 and then
  // 0.
  for (int i : {1, 2}) {
    EXPECT_EQ(commands[i].Names(), (std::vector<std::string>{"CMD", "ID", "LOCK"}));
    EXPECT_EQ(commands[i].Command(), 10005);
    EXPECT_EQ(commands[i].Text("ID"), "U1");
    EXPECT_EQ(commands[i].object, core->SessionKey().c_str());
  }
  EXPECT_EQ(commands[1].Int("LOCK"), 1);
  EXPECT_EQ(commands[2].Int("LOCK"), 0);
}

}  // namespace
