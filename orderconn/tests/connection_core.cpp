// The connection core without a broker: construction, layouts, broker IDs,
// languages, status callbacks, dispatch, and the logon reply fed to the core
// directly (subscriptions are made locally before any connect).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tree/MTree.h"
#include "messages/TExecutionReportMessage.h"
#include "messages/TMdMessage.h"
#include "messages/TNewTradeNote.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/tests/RecordingListener.h"
#include "orderconn/TDunmarConnection.h"
#include "orderconn/TMdTransport.h"
#include "foundation/system/TimeUtil.h"
#include "foundation/system/Startup.h"
#include "testing/fakebroker/BusTestSupport.h"
#include "platform/win/WinUser.h"

using coretest::RecordingListener;
using UFC::AnsiString;
using UFC::TDunmarConnection;

namespace {

// The values lie on both sides of the accepted range: 15 is taken, while 16 and -1 count as no
// entry and give the default. EMP and TXT cover an empty and a non-numeric value. The price
// decimals tests below depend on these exact entries.
constexpr const char* kFuturesTable = "[FuturesProducts]\r\nTXF=0\r\nMXF=3\r\nBIG=16\r\nNEG=-1\r\nTEN=15\r\nEMP=\r\nTXT=x\r\n";
constexpr const char* kOptionsTable = "[OptionProducts]\r\nTXO=1\r\nOEM=\r\n";

// What the gateway answers to a logon, in the order the tests write it: Reply{7, 1} is connection
// 7 for an administrator. Null texts and a negative admin are left out of the message altogether,
// which is not the same as sending them empty or 0.
struct Reply {
  int cid = 0;
  int admin = -1;  // -1: absent
  const char* msg = nullptr;
  const char* fut = nullptr;
  const char* opt = nullptr;
};

// Gives each test cores with short delays and a listener that records their events. No broker is
// involved: a test calls Logon to create the session key and then plays the gateway through
// SendReply. The listener belongs to the fixture, so it outlives the cores a test body holds.
class CoreTest : public ::testing::Test {
 protected:
  // A null listener means the fixture's own, so a test that wants a core with no listener has to
  // construct it directly. The application name matters when two cores live at once: with the same
  // name and user they compete for the same counters.
  std::unique_ptr<TDunmarConnection> NewCore(const char* app = "CoreTest", UFC::IKestrinEventListener* listener = nullptr) {
    auto core = std::make_unique<TDunmarConnection>(nullptr, OrderconnResourceModule(), app,
                                                    listener != nullptr ? listener : &listener_, 1);
    // The waits are cut to 100 ms: short enough for quick tests, long enough to measure that a
    // wait took place.
    UFC::TDunmarTimings timings;
    timings.connectedDelayMs = 100;
    timings.logoffDelayMs = 100;
    core->SetTimings(timings);
    return core;
  }
  // The gateway's reply under the core's session key.
  static void SendReply(TDunmarConnection& core, const Reply& r) {
    // The reply is handled on the calling thread before this returns. Logon must come first, as it
    // makes the session key that the reply is addressed to. Nothing may touch the core after
    // OnMessage, because a listener can destroy it from its logon handler.
    TMdMessage reply;
    reply.SetInt("CMD", 10002);
    if (r.msg != nullptr) reply.SetString("MSG", r.msg);
    reply.SetInt("CID", r.cid);
    if (r.admin >= 0) reply.SetInt("ADMIN", r.admin);
    if (r.fut != nullptr) reply.SetString("FUT", r.fut);
    if (r.opt != nullptr) reply.SetString("OPT", r.opt);
    core.OnMessage("OG.ADMIN", core.SessionKey(), reply.GetTree());
  }
  // Collects the known subjects that are subscribed under one object name. The result follows the
  // order of the list here, and the tests compare whole vectors, so expected lists need the same
  // order. A subject missing from the list goes unseen, which is why tests check SubscriptionCount
  // as well.
  static std::vector<std::string> Subscriptions(const TDunmarConnection& core, const std::string& object) {
    std::vector<std::string> found;
    for (const char* s : {"OG.ADMIN", "RECOVER", "CONFIRM.FUT", "CONFIRM.OPT", "CONFIRM.TSE", "CONFIRM.OTC",
                          "CONFIRM.PATS", "FILL.FUT", "FILL.OPT", "FILL.TSE", "FILL.OTC", "FILL.PATS",
                          "NEWS.RESPONSE"})
      if (core.HasSubscription(s, object.c_str())) found.push_back(s);
    return found;
  }

  bustest::TempDir dir_;  // counters and queue files land in the test's own folder
  RecordingListener listener_;
};

TEST_F(CoreTest, ConstructsWithTheEnglishErrorTableAndLoadsEveryLayout) {
  auto core = NewCore();
  core->LoadStandardLayouts(false);
  ASSERT_NE(core->ErrorTable(), nullptr);
  AnsiString text;
  ASSERT_EQ(core->ErrorTable()->GetValue("Dunmar", "00", text), 1);
  EXPECT_STREQ(text.c_str(), "Succeed");
  EXPECT_FALSE(core->IsLoggedOn());
  EXPECT_EQ(core->SubscriptionCount(), 0);
  // Every slot a pair names has its layout: rendering gives a full line.
  EXPECT_EQ(core->GetNewOrderRender(0, 5)->Render().Length(), 74);
  // The lengths differ by market, so a layout loaded into the wrong slot shows up here: 74, 75, 58
  // and 52 characters for markets 0 to 3.
  EXPECT_EQ(core->GetNewOrderRender(1, 0)->Render().Length(), 75);
  EXPECT_EQ(core->GetNewOrderRender(2, 6)->Render().Length(), 58);
  EXPECT_EQ(core->GetNewOrderRender(3, 4)->Render().Length(), 52);
}

// Markets 0 and 1 have a slot whatever the session, even -1. Market 2 takes sessions 0 to 6,
// market 3 has none for session 3, and other markets have none at all. A caller must therefore
// expect a null result.
TEST_F(CoreTest, RenderSlotsByMarketAndSession) {
  auto core = NewCore();
  struct Case {
    int market;
    int session;
    bool has;
  };
  const std::vector<Case> cases = {{0, 0, true},  {0, 9, true},  {1, -1, true}, {2, 0, true},  {2, 3, true},
                                   {2, 6, true},  {2, 7, false}, {3, 2, true},  {3, 3, false}, {3, 4, true},
                                   {3, 6, true},  {3, 7, false}, {4, 0, false}, {5, 0, false}, {9, 0, false},
                                   {-1, 0, false}, {2, -1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(core->GetNewOrderRender(c.market, c.session) != nullptr, c.has) << c.market << "/" << c.session;
  EXPECT_EQ(core->GetNewOrderRender(0, 1), core->GetNewOrderRender(0, 2)) << "futures ignore the session";
  EXPECT_NE(core->GetNewOrderRender(2, 1), core->GetNewOrderRender(3, 1));
}

// With true, market 0 renders 75 characters, the length of the options line, where false gives it
// 74.
TEST_F(CoreTest, CreateTwoPutsTheOptionsLayoutsIntoTheFuturesSlots) {
  auto core = NewCore();
  core->LoadStandardLayouts(true);
  EXPECT_EQ(core->GetNewOrderRender(0, 0)->Render().Length(), 75);
}

// Only the first of the six IDs is unknown. Its slot still hands out a render object, so the
// pointer may be used, but the rendered line is empty.
TEST_F(CoreTest, AMissingLayoutResourceIsLoggedAndLeavesItsSlotEmpty) {
  bustest::LogCapture log;
  auto core = NewCore();
  core->LoadFuturesLayouts(99999, 21002, 21003, 22004, 21004, 22010, "INI");
  EXPECT_EQ(log.Count(" Resource:[99999] not exists."), 1);
  EXPECT_TRUE(core->GetNewOrderRender(0, 0)->Render().IsEmpty());
}

TEST_F(CoreTest, BrokerIdsByMarket) {
  auto core = NewCore();
  struct Step {
    int setMarket;
    const char* value;
    const char* futures;  // then read for markets 0, 1, 4, 5 and others
    const char* tse;      // and for 2 and 3
  };
  // The steps build on each other in one core. Markets 0, 1, 4 and 5 write the futures value, 2
  // and 3 the other one, and 9 or -3 write nothing. Reading is more lenient: any market but 2 and
  // 3 gets the futures value, so after {9, "X"} market 9 still reads "F1".
  const std::vector<Step> steps = {
      {-1, nullptr, "F999000", "7000"}, {4, "F1", "F1", "7000"}, {9, "X", "F1", "7000"},
      {3, "7100", "F1", "7100"},        {0, "F2", "F2", "7100"}, {5, "F3", "F3", "7100"},
      {2, "7200", "F3", "7200"},        {1, "F4", "F4", "7200"}, {-3, "Y", "F4", "7200"},
  };
  for (const Step& s : steps) {
    if (s.value != nullptr) core->SetBrokerID(s.setMarket, s.value);
    for (int m : {0, 1, 4, 5, 6, 9, -1}) EXPECT_STREQ(core->GetBrokerID(m).c_str(), s.futures) << m;
    for (int m : {2, 3}) EXPECT_STREQ(core->GetBrokerID(m).c_str(), s.tse) << m;
  }
}

TEST_F(CoreTest, AnyLanguageButZeroIsChinese) {
  auto core = NewCore();
  AnsiString english, text;
  ASSERT_EQ(core->ErrorTable()->GetValue("Dunmar", "51", english), 1);
  // The table is fetched again after every switch instead of being kept in a pointer. Reading code
  // 51, whose texts differ between the languages, shows which table is in use.
  for (int flag : {1, 5, -1}) {
    core->SetLanguage(flag);
    ASSERT_NE(core->ErrorTable(), nullptr);
    ASSERT_EQ(core->ErrorTable()->GetValue("Dunmar", "51", text), 1);
    EXPECT_NE(text, english) << flag;
    EXPECT_EQ(text.Find("FOK"), 0) << "the Chinese text begins with FOK as well";
  }
  core->SetLanguage(0);
  ASSERT_EQ(core->ErrorTable()->GetValue("Dunmar", "51", text), 1);
  EXPECT_EQ(text, english);
}

TEST_F(CoreTest, EveryStatusCodeIsOneDisconnected) {
  auto core = NewCore();
  // Codes 0 to 5 give six events and the direct call a seventh. The total of 7 at the end proves
  // that no event of another kind came along with them.
  for (int code = 0; code <= 5; ++code) core->OnStatus(code);
  EXPECT_EQ(listener_.Count("disconnected"), 6);
  core->OnDisconnected();
  EXPECT_EQ(listener_.Count("disconnected"), 7);
  EXPECT_EQ(static_cast<int>(listener_.events.size()), 7);
}

// The call blocks for the connected delay and notifies the listener before it returns, so no
// message pump is needed here.
TEST_F(CoreTest, OnConnectedWaitsOnTheCallingThread) {
  auto core = NewCore();
  const auto before = coretest::Clock::now();
  core->OnConnected();
  ASSERT_EQ(listener_.Count("connected"), 1);
  EXPECT_GE(listener_.First("connected")->at - before, std::chrono::milliseconds(100));
  EXPECT_EQ(listener_.First("connected")->thread, std::this_thread::get_id());
}

// Three of the eight messages count. Command 10004 on "OG.ADMIN" reports a finished recovery
// whatever the object, and a COUNT that is missing or not an integer reads as 0. Another command,
// no command, a command sent as text, another subject and the subject in lower case are all
// ignored.
TEST_F(CoreTest, AdminMessagesByCommandWhateverTheObject) {
  auto core = NewCore();
  TMdMessage finished;
  finished.SetInt("CMD", 10004);
  finished.SetInt("COUNT", 12);
  core->OnMessage("OG.ADMIN", "someone else", finished.GetTree());
  TMdMessage noCount;
  noCount.SetInt("CMD", 10004);
  core->OnMessage("OG.ADMIN", "", noCount.GetTree());
  TMdMessage wrongType;
  wrongType.SetInt("CMD", 10004);
  wrongType.SetString("COUNT", "5");
  core->OnMessage("OG.ADMIN", "", wrongType.GetTree());
  TMdMessage other, none, textCommand;
  other.SetInt("CMD", 10003);
  textCommand.SetString("CMD", "10004");
  core->OnMessage("OG.ADMIN", "", other.GetTree());
  core->OnMessage("OG.ADMIN", "", none.GetTree());
  core->OnMessage("OG.ADMIN", "", textCommand.GetTree());
  core->OnMessage("TO.TSE", "", finished.GetTree());
  core->OnMessage("og.admin", "", finished.GetTree());
  ASSERT_EQ(listener_.Count("recovered"), 3);
  EXPECT_EQ(listener_.events[0].number, 12);
  EXPECT_EQ(listener_.events[1].number, 0);
  EXPECT_EQ(listener_.events[2].number, 0);
  EXPECT_EQ(static_cast<int>(listener_.events.size()), 3);
}

TEST_F(CoreTest, WithoutAListenerALogonReplyChangesNothing) {
  // Built by hand because NewCore would put the fixture's listener in place of the null one. The
  // reply would be accepted otherwise, so the missing listener alone keeps the session from
  // starting.
  auto core = std::make_unique<TDunmarConnection>(nullptr, OrderconnResourceModule(), "CoreTest", nullptr, 1);
  core->Logon(20000, "U1", "pw", "1234567", 2);
  SendReply(*core, Reply{7, 1});
  EXPECT_FALSE(core->IsLoggedOn());
  EXPECT_EQ(core->ConnectionID(), 0);
  EXPECT_EQ(core->SubscriptionCount(), 1) << "the admin subscription of the logon alone";
}

TEST_F(CoreTest, LogonSubscribesTheAdminSubjectUnderItsSessionKey) {
  auto core = NewCore();
  core->Logon(20000, "", "", "", 2);
  EXPECT_STREQ(core->UserID().c_str(), "NULL");
  const std::string key = core->SessionKey().c_str();
  EXPECT_EQ(key.rfind("NULL@", 0), 0u) << key;
  // The search starts at 5, just past "NULL@", to find the dot between the host name and the
  // ticks.
  EXPECT_NE(key.find('.', 5), std::string::npos) << key;
  EXPECT_EQ(Subscriptions(*core, key), std::vector<std::string>{"OG.ADMIN"});
  EXPECT_EQ(core->SubscriptionCount(), 1);
}

// The connection type decides whether executions and news are subscribed at all, and the
// administrator flag decides under which name. Types 1 and 2 get them and type 0 does not. An
// administrator receives executions under "all", anyone else under the user ID, while news goes
// under the user ID for both.
TEST_F(CoreTest, AcceptedLogonSubscribesByConnectionTypeAndAdministrator) {
  struct Case {
    int type;
    int admin;
    bool executions;
  };
  for (const Case& c : {Case{2, 1, true}, Case{2, 0, true}, Case{1, 1, true}, Case{1, 0, true}, Case{0, 1, false},
                        Case{0, 0, false}}) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " admin " + std::to_string(c.admin));
    RecordingListener listener;
    // A name for each combination, such as "T21", keeps the counters of one case apart from those
    // of the next.
    auto core = NewCore(("T" + std::to_string(c.type) + std::to_string(c.admin)).c_str(), &listener);
    core->Logon(20000, "A1", "pw", "123", c.type);
    SendReply(*core, Reply{12, c.admin, "welcome"});
    ASSERT_EQ(listener.Count("logon"), 1);
    EXPECT_EQ(listener.events[0].text, "welcome");
    EXPECT_TRUE(listener.events[0].flag);
    EXPECT_EQ(listener.events[0].number, 12);
    EXPECT_TRUE(core->IsLoggedOn());
    EXPECT_EQ(core->ConnectionID(), 12);
    EXPECT_EQ(core->IsAdministrator(), c.admin);
    EXPECT_EQ(Subscriptions(*core, "A112"), std::vector<std::string>{"RECOVER"}) << "user ID then CID";
    const std::vector<std::string> executions = {"CONFIRM.FUT", "CONFIRM.OPT", "CONFIRM.TSE", "CONFIRM.OTC",
                                                 "CONFIRM.PATS", "FILL.FUT",   "FILL.OPT",    "FILL.TSE",
                                                 "FILL.OTC",    "FILL.PATS"};
    std::vector<std::string> underUser = c.executions && c.admin == 0 ? executions : std::vector<std::string>{};
    if (c.executions) underUser.push_back("NEWS.RESPONSE");
    EXPECT_EQ(Subscriptions(*core, "A1"), underUser);
    EXPECT_EQ(Subscriptions(*core, "all"), c.executions && c.admin == 1 ? executions : std::vector<std::string>{});
    // 13 is the admin subject, RECOVER, ten confirm and fill subjects and the news. Type 0 keeps
    // the first two only.
    EXPECT_EQ(core->SubscriptionCount(), c.executions ? 13 : 2);
  }
}

TEST_F(CoreTest, ARefusedLogonSubscribesNothingMoreAndDisconnectsLater) {
  // Zero and a negative connection ID both mean refusal, even with the administrator flag set. The
  // last reply has no text, which the listener receives as an empty string.
  for (const Reply& reply : {Reply{0, -1, "Wrong password"}, Reply{-3, 1, "No"}, Reply{0}}) {
    RecordingListener listener;
    auto core = NewCore("Refused", &listener);
    core->Logon(20000, "U1", "pw", "1234567", 2);
    // The delay counts from the reply's handling, inside SendReply.
    const auto refused = coretest::Clock::now();
    SendReply(*core, reply);
    ASSERT_EQ(listener.Count("logon"), 1);
    EXPECT_EQ(listener.events[0].text, reply.msg != nullptr ? reply.msg : "");
    EXPECT_FALSE(listener.events[0].flag);
    EXPECT_EQ(listener.events[0].number, reply.cid);
    EXPECT_FALSE(core->IsLoggedOn());
    EXPECT_EQ(core->SubscriptionCount(), 1);
    // The disconnect comes on this thread once it pumps, not before the delay.
    ASSERT_TRUE(coretest::PumpUntil([&] { return core->SubscriptionCount() == 0; }));
    EXPECT_GE(coretest::Clock::now() - refused, std::chrono::milliseconds(100));
    EXPECT_TRUE(core->UserID().IsEmpty());
  }
}

// Takes every class name that a deferred call could register, so that none
// can make its message window while it lives.
class DeferredCallNamesTaken {
 public:
  // This relies on deferred calls numbering their classes below 100000. A higher number would
  // still find a free name.
  static constexpr unsigned kNames = 100000;
  // Registering a class name that exists already fails, so once these are taken a deferred call
  // cannot register its own.
  DeferredCallNamesTaken() {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(WNDCLASSEX);
    wc.lpfnWndProc = &DefWindowProc;
    for (unsigned i = 0; i < kNames; ++i) {
      wc.lpszClassName = Name(i);
      RegisterClassEx(&wc);
    }
  }
  // The names are given back so that cores made later in the same process can defer their calls
  // again.
  ~DeferredCallNamesTaken() {
    for (unsigned i = 0; i < kNames; ++i) UnregisterClass(Name(i), nullptr);
  }

 private:
  // All names share one buffer, so the returned pointer holds its text only until the next call.
  const char* Name(unsigned i) {
    std::snprintf(name_, sizeof name_, "TDeferredCall_%u", i);
    return name_;
  }
  char name_[64] = {};
};

// The names are taken only while the core is constructed and are free again by the time of the
// logon. The core therefore stays without its window, and the refusal has to disconnect inside
// SendReply. That is why the checks follow without any pumping.
TEST_F(CoreTest, ARefusalWhoseDisconnectCannotBeDeferredDisconnectsAtOnce) {
  bustest::LogCapture log;
  std::unique_ptr<TDunmarConnection> core;
  {
    DeferredCallNamesTaken taken;
    core = NewCore("NoWindow");
  }
  core->Logon(20000, "U1", "pw", "1234567", 2);
  SendReply(*core, Reply{0, -1, "Wrong password"});
  ASSERT_EQ(listener_.Count("logon"), 1);
  EXPECT_EQ(core->SubscriptionCount(), 0) << "the refusal's disconnect was dropped";
  EXPECT_TRUE(core->UserID().IsEmpty());
  EXPECT_EQ(log.Count(" Disconnect of a refused logon cannot be deferred: disconnecting now."), 1);
}

// The old ID is cleared even though the connect fails. The logged-on state and all 13
// subscriptions are left as they were, so a caller cannot conclude from ConnectionID() being 0
// that the session has ended.
TEST_F(CoreTest, ConnectForgetsTheConnectionIdAndLeavesTheSession) {
  auto core = NewCore();
  core->Logon(20000, "U1", "pw", "1234567", 2);
  SendReply(*core, Reply{7, 0});
  ASSERT_EQ(core->ConnectionID(), 7);
  core->Connect("127.0.0.1", 0);  // fails; the ID goes all the same
  EXPECT_EQ(core->ConnectionID(), 0);
  EXPECT_TRUE(core->IsLoggedOn());
  EXPECT_EQ(core->SubscriptionCount(), 13);
}

TEST_F(CoreTest, ANewLogonEndsTheSessionBeforeIt) {
  auto core = NewCore();
  core->Logon(20000, "U1", "pw", "1234567", 2);
  SendReply(*core, Reply{7, 1});
  ASSERT_TRUE(core->IsLoggedOn());
  ASSERT_EQ(core->SubscriptionCount(), 13);
  // An ID is 4096 times a sequence, plus 8 times the connection ID, plus 1 here. For connection 7
  // the first is 57 and the second 4096 + 57 = 4153.
  EXPECT_EQ(core->GenerateUniqueID(1), 7 * 8 + 1);
  EXPECT_EQ(core->GenerateUniqueID(1), 4096 + 7 * 8 + 1) << "the day counters are open";
  core->Logon(20000, "U2", "pw", "1234567", 2);
  EXPECT_FALSE(core->IsLoggedOn());
  EXPECT_EQ(core->IsAdministrator(), 0);
  EXPECT_STREQ(core->UserID().c_str(), "U2");
  EXPECT_EQ(Subscriptions(*core, core->SessionKey().c_str()), std::vector<std::string>{"OG.ADMIN"});
  EXPECT_EQ(core->SubscriptionCount(), 1) << "no RECOVER, confirm, fill or news subscription is left";
  // The new logon has closed the counters while the connection ID is still 7. With the sequence
  // stuck at 0, both calls give 57, so IDs are not unique again until a reply is accepted.
  EXPECT_EQ(core->GenerateUniqueID(1), 7 * 8 + 1) << "the counters are closed: sequence 0";
  EXPECT_EQ(core->GenerateUniqueID(1), 7 * 8 + 1);
}

TEST_F(CoreTest, EachLogonMakesAFreshSessionKeyOfIdHostAndTicks) {
  auto core = NewCore();
  for (const char* id : {"U1", "U2", "U1", ""}) {
    SCOPED_TRACE(id);
    // Ticks are read on both sides of the logon and cast to int, as the key holds them in signed
    // decimal. The number in the key must lie between the two.
    const int before = static_cast<int>(UFC::TickCount());
    core->Logon(20000, id, "pw", "", 2);
    const int after = static_cast<int>(UFC::TickCount());
    const std::string key = core->SessionKey().c_str();
    const std::string prefix = std::string(*id != '\0' ? id : "NULL") + "@" + UFC::LocalHostName + ".";
    ASSERT_EQ(key.rfind(prefix, 0), 0u) << key;
    // The number is cut off after the whole prefix rather than after a dot, since a host name may
    // contain dots itself.
    const int ticks = std::stoi(key.substr(prefix.size()));
    EXPECT_GE(ticks, before);
    EXPECT_LE(ticks, after);
    EXPECT_TRUE(core->HasSubscription("OG.ADMIN", key.c_str()));
  }
}

TEST(CoreDefaults, TheShippedTimingsAreTheSystems) {
  const UFC::TDunmarTimings t;
  EXPECT_EQ(t.connectedDelayMs, 330);
  EXPECT_EQ(t.connectPollMs, 30);
  EXPECT_EQ(t.logonDelayMs, 330);
  EXPECT_EQ(t.replyTimeoutMs, 10000);
  EXPECT_EQ(t.logoffDelayMs, 500);
  EXPECT_EQ(UFC::TMdTransport::kConnectSeconds, 10);
}

// Constructed without NewCore, which would replace the timings. The connect to port 0 cannot
// succeed, but the logged line still shows the ten seconds being passed on.
TEST_F(CoreTest, ACoreLeftAloneWaitsAsShippedAndConnectsWithTenSeconds) {
  bustest::LogCapture log;
  RecordingListener listener;
  TDunmarConnection core(nullptr, OrderconnResourceModule(), "Defaults", &listener, 1);
  const UFC::TDunmarTimings& t = core.Timings();
  EXPECT_EQ(t.connectedDelayMs, 330);
  EXPECT_EQ(t.connectPollMs, 30);
  EXPECT_EQ(t.logonDelayMs, 330);
  EXPECT_EQ(t.replyTimeoutMs, 10000);
  EXPECT_EQ(t.logoffDelayMs, 500);
  core.Connect("127.0.0.1", 0);
  EXPECT_EQ(log.Count(" MApp->Connect( 10 )"), 1);
}

// The second reply takes away what the first one set up. RECOVER moves from "U17", user U1 with ID
// 7, to "U18", and the fills move from the user to "all" because the flag is now 1. The count
// stays 13; had the old ones been kept, it would have grown to 25.
TEST_F(CoreTest, ASecondAcceptedReplyReplacesTheSubscriptions) {
  auto core = NewCore();
  core->Logon(20000, "U1", "pw", "1234567", 2);
  SendReply(*core, Reply{7, 0});
  SendReply(*core, Reply{8, 1});
  EXPECT_EQ(core->ConnectionID(), 8);
  EXPECT_EQ(core->SubscriptionCount(), 13);
  EXPECT_FALSE(core->HasSubscription("RECOVER", "U17"));
  EXPECT_TRUE(core->HasSubscription("RECOVER", "U18"));
  EXPECT_FALSE(core->HasSubscription("FILL.FUT", "U1"));
  EXPECT_TRUE(core->HasSubscription("FILL.FUT", "all"));
  EXPECT_EQ(listener_.Count("logon"), 2);
}

// Logoff acts before it returns, so the checks need no pump. The connection ID and the session key
// remain readable afterwards and must not be taken as a sign of a live session; IsLoggedOn() tells
// that.
TEST_F(CoreTest, LogoffForgetsTheSessionAndDropsEverySubscription) {
  auto core = NewCore();
  core->Logon(20000, "U1", "pw", "1234567", 2);
  SendReply(*core, Reply{7, 1});
  const AnsiString key = core->SessionKey();
  core->Logoff();
  EXPECT_FALSE(core->IsLoggedOn());
  EXPECT_TRUE(core->UserID().IsEmpty());
  EXPECT_EQ(core->IsAdministrator(), 0);
  EXPECT_EQ(core->ConnectionID(), 7) << "kept";
  EXPECT_EQ(core->SessionKey(), key) << "kept";
  EXPECT_EQ(core->SubscriptionCount(), 0);
  EXPECT_EQ(core->GenerateUniqueID(1), 7 * 8 + 1) << "the counters are closed: sequence 0";
  EXPECT_EQ(core->GenerateUniqueID(1), 7 * 8 + 1);
}

// With connection 5 the IDs are 5 * 8 + 1 = 41 and 4096 + 41 = 4137. An order that already has an
// ID keeps it and uses up no sequence, so the fresh order gets sequence 2: 8192 + 41 = 8233.
TEST_F(CoreTest, OrderIdsComeFromTheLoggedOnSession) {
  auto core = NewCore();
  core->Logon(20000, "U1", "pw", "1234567", 2);
  SendReply(*core, Reply{5, 0});
  EXPECT_EQ(core->GenerateUniqueID(1), 41);
  EXPECT_EQ(core->GenerateUniqueID(1), 4137);
  TNewTradeNote order;
  order.SetNID(77);
  core->AssignNID(&order);
  EXPECT_EQ(order.GetNID(), 77);
  TNewTradeNote fresh;
  core->AssignNID(&fresh);
  EXPECT_EQ(fresh.GetNID(), 2 * 4096 + 41);
}

// The gateway accepts both logons, but the second core cannot open counters that the first one
// holds. It turns the acceptance into a refusal of its own: the listener gets another text, false
// and ID 0 instead of "welcome" and 9.
TEST_F(CoreTest, CountersHeldByAnotherCoreRefuseTheLogon) {
  RecordingListener second;
  auto first = NewCore("Same");
  auto other = NewCore("Same", &second);
  first->Logon(20000, "U1", "pw", "1234567", 2);
  SendReply(*first, Reply{7, 0});
  ASSERT_TRUE(first->IsLoggedOn());
  other->Logon(20000, "U1", "pw", "1234567", 2);
  SendReply(*other, Reply{9, 0, "welcome"});
  ASSERT_EQ(second.Count("logon"), 1);
  EXPECT_EQ(second.events[0].text, "User U1 already logon.");
  EXPECT_FALSE(second.events[0].flag);
  EXPECT_EQ(second.events[0].number, 0);
  EXPECT_FALSE(other->IsLoggedOn());
  EXPECT_EQ(other->ConnectionID(), 0);
  // The refused core's logoff must not detach the first core's counters.
  ASSERT_TRUE(coretest::PumpUntil([&] { return other->SubscriptionCount() == 0; }));
  EXPECT_EQ(first->GenerateUniqueID(1), 57);
  EXPECT_EQ(first->GenerateUniqueID(1), 4096 + 57);
}

TEST_F(CoreTest, AUserIdThatWouldLeaveTheCounterFolderIsRefused) {
  // A name of this run's own, so a folder another program left in the parent
  // of the test's folder cannot pass for one the core made.
  const std::string x = "guard" + std::to_string(::getpid());
  // The IDs climb out of the folder, contain a separator, are the parent folder itself, or climb
  // out halfway through. The listener sees the same refusal as for counters in use, although
  // nobody else holds them.
  for (const std::string& id : {"../" + x, std::string("a/b"), std::string(".."), x + "/../../y"}) {
    RecordingListener listener;
    auto core = NewCore("Guard", &listener);
    core->Logon(20000, id.c_str(), "pw", "1234567", 2);
    SendReply(*core, Reply{7, 0});
    ASSERT_EQ(listener.Count("logon"), 1);
    EXPECT_EQ(listener.events[0].text, "User " + id + " already logon.");
    EXPECT_FALSE(listener.events[0].flag);
    EXPECT_FALSE(core->IsLoggedOn());
  }
  struct stat st {};
  // Neither the current folder nor its parent may have gained a folder of that name, so the
  // refusal has to come before anything is created.
  EXPECT_NE(::stat(x.c_str(), &st), 0);
  EXPECT_NE(::stat(("../" + x).c_str(), &st), 0);
}

TEST_F(CoreTest, PriceDecimalsFromTheLogonReply) {
  auto core = NewCore();
  struct Case {
    int market;
    int session;
    const char* symbol;
    int decimals;
  };
  // Without tables market 0 has 2 decimals and market 1 has 3. Markets 2 and 3 have 4 in session 4
  // and 2 in the others tried here.
  const std::vector<Case> before = {{0, 0, "TXF", 2}, {1, 0, "TXO", 3}, {2, 4, "2330", 4}, {2, 0, "2330", 2},
                                    {3, 4, "6488", 4}, {3, 1, "6488", 2}, {4, 4, "X", 4},   {5, 0, "X", 2}};
  for (const Case& c : before) EXPECT_EQ(core->GetPriceDecimals(c.market, c.session, c.symbol), c.decimals);

  core->Logon(20000, "U1", "pw", "1234567", 2);
  SendReply(*core, Reply{7, 0, nullptr, kFuturesTable, kOptionsTable});
  // The first three characters of a symbol are looked up, so "MXFA2" finds MXF=3, while "TX" is
  // too short and gets the default. Market 0 reads the futures table and market 1 the options
  // table. Market 2 ignores both, so "TXF" there still goes by the session.
  const std::vector<Case> after = {
      {0, 0, "TXFC1", 0}, {0, 0, "MXF", 3}, {0, 3, "MXFA2", 3}, {0, 0, "BIG", 2},  {0, 0, "NEG", 2},
      {0, 0, "TEN", 15},  {0, 0, "ZZZ", 2}, {0, 0, "TX", 2},    {1, 0, "TXO1", 1}, {1, 0, "MXO", 3},
      {2, 4, "TXF", 4},   {2, 0, "TXF", 2},   // A value reads as an integer; an empty one is no value to the INI reader.
      {0, 0, "TXT", 0},   {0, 0, "EMP", 2},   {1, 0, "OEMA", 3},
  };
  for (const Case& c : after)
    EXPECT_EQ(core->GetPriceDecimals(c.market, c.session, c.symbol), c.decimals) << c.market << " " << c.symbol;

  // A reply without the tables keeps the ones before.
  SendReply(*core, Reply{8, 0});
  EXPECT_EQ(core->GetPriceDecimals(0, 0, "MXF"), 3);
  EXPECT_EQ(core->GetPriceDecimals(1, 0, "TXO"), 1);
}

// The two tables differ in MXF alone, 3 against 1, so those are the only valid results. A 2, the
// default, would mean that a read had fallen between the removal of one table and the arrival of
// the next.
TEST_F(CoreTest, PriceDecimalsAreReadWhileAnotherLogonReplyReplacesTheTables) {
  // A second accepted reply replaces the tables on the thread that pumps the
  // bus while orders and quotes are priced on the client's own threads.
  auto core = NewCore();
  const char* const futures[] = {kFuturesTable, "[FuturesProducts]\r\nMXF=1\r\n"};
  UFC::MTree tables[2];
  for (int i = 0; i < 2; ++i) {
    // The futures table goes in as bytes without a closing NUL and the options table as a string
    // that counts it, so both node types are read.
    tables[i].Add(new UFC::MNode("FUT", UFC::MNode::kBytes, static_cast<int>(std::strlen(futures[i])), futures[i]));
    tables[i].Add(new UFC::MNode("OPT", UFC::MNode::kString, static_cast<int>(std::strlen(kOptionsTable)) + 1,
                                 kOptionsTable));
  }
  core->LoadPriceDecimalLocators(&tables[0]);
  std::atomic<bool> done{false};
  std::thread replies([&] {
    for (int i = 1; i <= 400; ++i) core->LoadPriceDecimalLocators(&tables[i % 2]);
    done = true;
  });
  int reads = 0;
  // The second condition makes sure of at least one read, even if the other thread finishes before
  // this loop starts.
  while (!done || reads == 0) {
    const int decimals = core->GetPriceDecimals(0, 0, "MXF");
    ++reads;
    if (decimals != 3 && decimals != 1) {
      // The failure is added without returning. An ASSERT would leave the function before the
      // join, and destroying a thread that is still joinable ends the program.
      ADD_FAILURE() << "MXF read as " << decimals;
      break;
    }
  }
  replies.join();
}

// A client that acts on the logon reply from inside its handler, as an
// automation client's event handler would.
class ActingListener : public RecordingListener {
 public:
  // The event is recorded before the action runs, so it is kept even when the action destroys the
  // core.
  void OnLogonReply(const char* text, bool accepted, int connectionID) override {
    RecordingListener::OnLogonReply(text, accepted, connectionID);
    if (onLogon) onLogon(accepted);
  }
  std::function<void(bool)> onLogon;
};

// After the handler returns, the core must not use any of its own members, for an acceptance as
// for a refusal. The pump runs past the 100 ms of the delay to show that no deferred disconnect is
// left behind to act on the destroyed object.
TEST_F(CoreTest, TheClientMayDestroyTheConnectionFromItsLogonReplyHandler) {
  for (const Reply& reply : {Reply{7, 0, "welcome"}, Reply{0, -1, "Wrong password"}}) {
    ActingListener listener;
    std::unique_ptr<TDunmarConnection> core = NewCore("Gone", &listener);
    listener.onLogon = [&](bool) { core.reset(); };
    core->Logon(20000, "U1", "pw", "1234567", 2);
    SendReply(*core, reply);
    EXPECT_EQ(core, nullptr);
    coretest::PumpFor(std::chrono::milliseconds(300));  // past the refusal's delay
    EXPECT_EQ(listener.Count("logon"), 1);
    EXPECT_EQ(listener.Count("disconnected"), 0);
  }
}

// The handler logs on as U2 while the refusal of U1 is still being processed. The disconnect due
// for U1 must not touch that newer session, so the user ID and the admin subscription have to be
// there after the delay.
TEST_F(CoreTest, ALogonFromTheRefusalHandlerIsNotEndedByTheRefusalsDisconnect) {
  ActingListener listener;
  auto core = NewCore("Retry", &listener);
  listener.onLogon = [&](bool accepted) {
    if (!accepted) core->Logon(20000, "U2", "pw", "1234567", 2);
  };
  core->Logon(20000, "U1", "wrong", "1234567", 2);
  SendReply(*core, Reply{0, -1, "Wrong password"});
  ASSERT_EQ(listener.Count("logon"), 1);
  coretest::PumpFor(std::chrono::milliseconds(400));  // well past the refusal's delay of 100 ms
  EXPECT_STREQ(core->UserID().c_str(), "U2") << "the new logon is still pending";
  EXPECT_TRUE(core->HasSubscription("OG.ADMIN", core->SessionKey().c_str()));
  // SendReply reads the session key at this moment, so this reply goes to U2's logon and not to
  // the refused one.
  SendReply(*core, Reply{9, 0});
  EXPECT_TRUE(core->IsLoggedOn());
}

TEST_F(CoreTest, TablesSentAsInlineValuesOfAHugeDeclaredSizeReadOnlyTheirOwnBytes) {
  auto core = NewCore();
  core->Logon(20000, "U1", "pw", "1234567", 2);
  SendReply(*core, Reply{7, 0, nullptr, kFuturesTable, kOptionsTable});
  ASSERT_EQ(core->GetPriceDecimals(0, 0, "MXF"), 3);
  // A gateway (or any bus client under the key) declares sizes far beyond
  // the four or eight bytes such a node holds.
  UFC::MTree reply;
  reply.AddInt("CMD", 10002);
  reply.AddInt("CID", 8);
  const int32_t number = 0x31335846;
  const double real = 1.5;
  // The nodes claim 2147483632 and 1048576 bytes, but the values behind them take four and eight.
  // Reading by the declared size would run far past the end of both.
  reply.Add(new UFC::MNode("FUT", 5, 0x7FFFFFF0, &number));
  reply.Add(new UFC::MNode("OPT", 16, 1 << 20, &real));
  core->OnMessage("OG.ADMIN", core->SessionKey(), &reply);
  ASSERT_TRUE(core->IsLoggedOn());
  EXPECT_EQ(core->ConnectionID(), 8);
  // Their few raw bytes are no table: decimals fall back.
  EXPECT_EQ(core->GetPriceDecimals(0, 0, "MXF"), 2);
  EXPECT_EQ(core->GetPriceDecimals(1, 0, "TXO"), 3);
}

TEST_F(CoreTest, TheListenerLockIsReleasedWhenTheListenerRaises) {
  auto core = NewCore();
  listener_.onReport = [](TBaseMessage*) { throw std::runtime_error("listener failed"); };
  TExecutionReportMessage report;
  EXPECT_THROW(core->DeliverExecutionReport(&report, false), std::runtime_error);
  listener_.onReport = nullptr;
  // Another thread can take the lock now.
  auto other = std::async(std::launch::async, [&] { core->DeliverExecutionReport(&report, true); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  other.get();
  // Both deliveries count, since the listener records a report before it calls the function that
  // throws.
  EXPECT_EQ(listener_.Count("report"), 2);
}

TEST_F(CoreTest, AConnectToANonListeningPortFailsWithStatusFiveAlone) {
  auto core = NewCore();
  EXPECT_EQ(core->Connect("127.0.0.1", 0), 0);
  // Connect has already returned 0, but the event arrives only when this thread pumps its
  // messages. The further 100 ms of pumping give a second event the chance to show up, and the
  // total of 1 rules it out.
  ASSERT_TRUE(coretest::PumpUntil([&] { return listener_.Count("disconnected") == 1; }));
  coretest::PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(static_cast<int>(listener_.events.size()), 1);
}

}  // namespace
