// DunmarConnection driven by late binding alone over a real qarn and the
// gateway simulator: created by ProgID from a temporary registry, every call
// through GetIDsOfNames and Invoke, events on IDispatch sinks advised through
// FindConnectionPoint, the test's thread pumping its messages.
#include "gateway/tests/GatewayTestSupport.h"
#include "orderconn/Kestrin/tests/KestrinTestSupport.h"
#include "platform/win/WinUser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iterator>

using namespace kestrintest;
using namespace Kestrin_tlb;
using namespace std::chrono_literals;

namespace {

// Runs this thread's messages until done() or the limit.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = gwtest::kWait) {
  // done() is tested before the clock, so a condition already met returns at once and one met by
  // the last batch of messages still counts. The wait of at most 50 ms bounds how long a change
  // that posts no message goes unnoticed. The inner loop empties the queue before done() is asked
  // again, so more events than awaited may have arrived by the return; callers therefore compare
  // counts with >= or >.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    WaitMessageTimeout(50);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return true;
}

void PumpFor(std::chrono::milliseconds span) {
  // The condition never holds, so this runs for the whole span. Tests use it to give an unwanted
  // event time to show up before they assert that none came.
  PumpUntil([] { return false; }, span);
}

template <class... T>
std::vector<Var> Args(Var first, T... rest) {
  std::vector<Var> v;
  v.push_back(std::move(first));
  (v.push_back(std::move(rest)), ...);
  return v;
}

class KestrinRoad : public gwtest::GatewayFixture {
 protected:
  // registry_ is a member, so it exists before this runs and the two libraries register under it;
  // CreateByProgID needs those entries. The code page is set to 950 first, so that the Chinese
  // texts of later tests survive conversion. The simulator starts before a test can call Connect
  // with port_.
  void SetUp() override {
    ASSERT_TRUE(SetACP(950));
    ASSERT_EQ(RegisterServer(TRADENOTE_LIBRARY), S_OK);
    ASSERT_EQ(RegisterServer(KESTRIN_LIBRARY), S_OK);
    GatewayFixture::SetUp();
    StartSimulator();
    conn_ = CreateByProgID(u"Kestrin.DunmarConnection");
    ASSERT_TRUE(conn_);
  }
  void TearDown() override {
    if (conn_) Call(conn_.Get(), u"Destroy");
    conn_.Reset();
  }

  IDispatch* D() { return conn_.Get(); }
  // The default name is also part of the counter file names that SetDayCounter builds, so the two
  // must change together.
  HRESULT Create(const char16_t* name = u"KestrinRoad") { return Call(D(), u"Create", Args(Var::Text(name))).hr; }
  HRESULT Connect() {
    return Call(D(), u"Connect", Args(Var::Text(u"127.0.0.1"), Var::Long(port_))).hr;
  }
  HRESULT Logon(const char16_t* id, const char16_t* password) {
    return Call(D(), u"Logon", Args(Var::Text(id), Var::Text(password), Var::Text(u"1234567"), Var::Long(ctBoth))).hr;
  }
  bool ConnectAndWait(EventSink& sink) {
    // Counted before the call, so an event that comes from inside it is not missed, and waiting
    // for growth instead of a fixed number lets a test connect again later. With two sinks, tests
    // wait on the one in the later slot: when it has the event, the earlier one has it too.
    const size_t before = sink.Count(DISPID_OnConnected);
    return Connect() == S_OK && PumpUntil([&] { return sink.Count(DISPID_OnConnected) > before; });
  }
  // True means that a reply came, not that it was favourable: a refused password also ends the
  // wait. The caller reads the verdict from numbers[0] of the last reply.
  bool LogonAndWait(EventSink& sink, const char16_t* id, const char16_t* password) {
    const size_t before = sink.Count(DISPID_OnLogonReply);
    return Logon(id, password) == S_OK && PumpUntil([&] { return sink.Count(DISPID_OnLogonReply) > before; });
  }
  // Searches from the newest event back and returns null if there is none. The pointer leads into
  // sink.events, so it may dangle once another event is appended: use it before pumping again.
  const SeenEvent* Last(const EventSink& sink, DISPID id) {
    for (auto it = sink.events.rbegin(); it != sink.events.rend(); ++it)
      if (it->dispid == id) return &*it;
    return nullptr;
  }

  TempRegistry registry_;
  ComPtr<IDispatch> conn_;
};

// Both handlers append to one list, so a correct run gives 1, 2, 1, 2 and so on, and the loop over
// order checks that each even index holds 1. The logon reply's three arguments are split by kind:
// the text goes to texts, while the 16-bit verdict and the 32-bit ID become numbers[0] and
// numbers[1].
TEST_F(KestrinRoad, TwoSinksReceiveConnectAndLogonInSlotOrderWithTheEventTypes) {
  EventSink first, second;
  std::vector<int> order;
  first.onEvent = [&](const SeenEvent&, DISPPARAMS*) { order.push_back(1); };
  second.onEvent = [&](const SeenEvent&, DISPPARAMS*) { order.push_back(2); };
  ASSERT_EQ(Advise(D(), &first), 1u);
  ASSERT_EQ(Advise(D(), &second), 2u);
  ASSERT_EQ(Create(), S_OK);
  ASSERT_TRUE(ConnectAndWait(second));
  ASSERT_TRUE(LogonAndWait(second, u"A1", u"secret-a1"));

  for (EventSink* s : {&first, &second}) {
    ASSERT_GE(s->events.size(), 2u);
    EXPECT_EQ(s->events[0].dispid, DISPID_OnConnected);
    EXPECT_TRUE(s->events[0].types.empty());
    const SeenEvent* reply = Last(*s, DISPID_OnLogonReply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->types, (std::vector<VARTYPE>{VT_BSTR, VT_I2, VT_I4}));
    ASSERT_EQ(reply->numbers.size(), 2u);
    EXPECT_EQ(reply->numbers[0], 1);  // accepted
    EXPECT_GE(reply->numbers[1], 1);  // connection ID
    EXPECT_EQ(s->lastLocale, 0x0800u);
    EXPECT_EQ(s->lastFlags, DISPATCH_METHOD);
  }
  // Every event reached the first slot before the second.
  for (size_t i = 0; i + 1 < order.size(); i += 2) EXPECT_EQ(order[i], 1) << i;

  // The logon carried the library's version number and never showed the password in a log.
  const auto commands = sim_->Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0].Int("CMD"), 10001);
  EXPECT_EQ(commands[0].Int("Ver"), 20005);
  EXPECT_FALSE(log_.Contains("secret-a1"));

  // IsAdministrator: the reply's flag as a 16-bit integer.
  CallResult admin = Call(D(), u"IsAdministrator", {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(admin.hr, S_OK);
  EXPECT_EQ(admin.value.vt, VT_I2);
  EXPECT_EQ(admin.value.iVal, 0);
  // The sinks are locals and end with this body, while conn_ is released later, in TearDown.
  // Without these calls the object would reach sinks that no longer exist.
  Unadvise(D(), 1);
  Unadvise(D(), 2);
}

TEST_F(KestrinRoad, AnAdministratorReadsOneNotVariantTrueAndARefusalCarriesItsText) {
  EventSink sink;
  Advise(D(), &sink);
  ASSERT_EQ(Create(), S_OK);
  ASSERT_TRUE(ConnectAndWait(sink));
  ASSERT_TRUE(LogonAndWait(sink, u"ADM", u"secret-adm"));
  CallResult admin = Call(D(), u"IsAdministrator", {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(admin.value.vt, VT_I2);
  EXPECT_EQ(admin.value.iVal, 1);

  ASSERT_TRUE(LogonAndWait(sink, u"A1", u"wrong"));
  const SeenEvent* reply = Last(sink, DISPID_OnLogonReply);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->numbers[0], 0);
  ASSERT_EQ(reply->texts.size(), 1u);
  EXPECT_FALSE(reply->texts[0].empty());
  // A refused logon is followed by the end of the bus connection.
  EXPECT_TRUE(PumpUntil([&] { return sink.Count(DISPID_OnDisconnected) > 0; }));
  Unadvise(D(), 1);
}

TEST_F(KestrinRoad, DestroyAndASecondCreateInsideAnEventArePutOffUntilItReturns) {
  EventSink sink;
  Advise(D(), &sink);
  ASSERT_EQ(Create(), S_OK);
  int destroyed = 0;
  sink.onEvent = [&](const SeenEvent& e, DISPPARAMS*) {
    // The short circuit guards the count: destroyed grows only with OnConnected, and only the
    // first one destroys and recreates. Its final value of 1 therefore also shows that neither
    // core reported a further connection during the 200 ms of pumping.
    if (e.dispid == DISPID_OnConnected && destroyed++ == 0) {
      EXPECT_EQ(Call(D(), u"Destroy").hr, S_OK);
      // The object has no core from here on, inside the event too.
      int32_t nid = 77;
      // nid starts at 77 so that the 0 read back must have been written by the call; S_OK alone
      // would not tell a missing core from a working one.
      EXPECT_EQ(Call(D(), u"GenerateUniqueID",
                     Args(Var::Long(0), Var::Long(TradeNote_tlb::mtNew), Var::RefLong(&nid)))
                    .hr,
                S_OK);
      EXPECT_EQ(nid, 0);
      EXPECT_EQ(Create(u"Recreated"), S_OK);
    }
  };
  ASSERT_TRUE(ConnectAndWait(sink));
  PumpFor(200ms);  // the old core goes from the message loop
  EXPECT_EQ(destroyed, 1);
  sink.onEvent = nullptr;
  // The new core works.
  ASSERT_TRUE(ConnectAndWait(sink));
  ASSERT_TRUE(LogonAndWait(sink, u"A1", u"secret-a1"));
  EXPECT_EQ(Last(sink, DISPID_OnLogonReply)->numbers[0], 1);
  Unadvise(D(), 1);
}

TEST_F(KestrinRoad, TheLastReleaseInsideAnEventIsSafe) {
  EventSink sink;
  Advise(D(), &sink);
  ASSERT_EQ(Create(), S_OK);
  // After Detach conn_ is null, so D() is of no use, the calls go through raw and TearDown leaves
  // the object alone. released keeps the handler from giving the reference back twice. raw must
  // not be touched after the logon reply; the sink's count of 1 is the sign that the object
  // dropped its connection.
  IDispatch* raw = conn_.Detach();  // the sink owns the last reference now
  bool released = false;
  sink.onEvent = [&](const SeenEvent& e, DISPPARAMS*) {
    if (e.dispid == DISPID_OnLogonReply && !released) {
      released = true;
      raw->Release();
    }
  };
  ASSERT_EQ(Call(raw, u"Connect", Args(Var::Text(u"127.0.0.1"), Var::Long(port_))).hr, S_OK);
  ASSERT_TRUE(PumpUntil([&] { return sink.Count(DISPID_OnConnected) > 0; }));
  ASSERT_EQ(Call(raw, u"Logon", Args(Var::Text(u"A1"), Var::Text(u"secret-a1"), Var::Text(u"1"), Var::Long(ctBoth))).hr,
            S_OK);
  ASSERT_TRUE(PumpUntil([&] { return released; }));
  PumpFor(200ms);
  // The object is gone and has let its sink go.
  EXPECT_EQ(sink.refs, 1u);
}

TEST_F(KestrinRoad, FlagsBrokerIDsAndTheEmptySymbolByLateBinding) {
  ASSERT_EQ(Create(u"ab"), S_OK);  // two characters: a name of the host and tick count
  EXPECT_EQ(Put(D(), u"UseNewFuturesSymbol", Var::Short(1)), S_OK);
  CallResult flag = Call(D(), u"UseNewFuturesSymbol", {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(flag.value.vt, VT_I2);
  EXPECT_EQ(flag.value.iVal, 1);
  EXPECT_EQ(Put(D(), u"UseNewFuturesSymbol", Var::Short(0)), S_OK);
  EXPECT_EQ(Call(D(), u"UseNewFuturesSymbol", {}, DISPATCH_PROPERTYGET).value.iVal, 0);
  // VARIANT_TRUE is -1 going in and 1 coming out: the property reports a normalized value, not
  // what was put.
  EXPECT_EQ(Put(D(), u"UseNewFuturesSymbol", Var::Bool(VARIANT_TRUE)), S_OK);
  EXPECT_EQ(Call(D(), u"UseNewFuturesSymbol", {}, DISPATCH_PROPERTYGET).value.iVal, 1);

  CallResult broker = Call(D(), u"BrokerID", {}, DISPATCH_PROPERTYGET);
  ASSERT_EQ(broker.value.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(BstrView(broker.value.bstrVal)), u"F999000");
  VariantClear(&broker.value);
  // Set under mPATSFutures and read under mFutures: the two markets share one broker ID, while
  // mTSE still answers 7000. ClearMemberID, read further on, is F999, so it does not follow the ID
  // set here.
  EXPECT_EQ(Call(D(), u"SetBrokerID", Args(Var::Long(TradeNote_tlb::mPATSFutures), Var::Text(u"F123456"))).hr, S_OK);
  broker = Call(D(), u"GetBrokerID", Args(Var::Long(TradeNote_tlb::mFutures)));
  EXPECT_EQ(std::u16string(BstrView(broker.value.bstrVal)), u"F123456");
  VariantClear(&broker.value);
  broker = Call(D(), u"GetBrokerID", Args(Var::Long(TradeNote_tlb::mTSE)));
  EXPECT_EQ(std::u16string(BstrView(broker.value.bstrVal)), u"7000");
  VariantClear(&broker.value);
  CallResult member = Call(D(), u"ClearMemberID", {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(std::u16string(BstrView(member.value.bstrVal)), u"F999");
  VariantClear(&member.value);

  // An order whose symbol was set to the empty text fails with the object's error information.
  ComPtr<IDispatch> order = CreateByProgID(u"TradeNote.NewTradeNote");
  ASSERT_TRUE(order);
  ASSERT_EQ(Put(order.Get(), u"Symbol", Var::Text(u"")), S_OK);
  CallResult r = Call(D(), u"NewOrder", Args(Var::Object(order.Get())));
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.errorDescription, u"Missing field Symbol");
  EXPECT_EQ(r.errorSource, u"Kestrin.DunmarConnection");
  // A null message sends nothing and answers S_OK.
  EXPECT_EQ(Call(D(), u"NewOrder", Args(Var::Object(nullptr))).hr, S_OK);

  // A new Create starts from the core's defaults again.
  ASSERT_EQ(Create(u"abc"), S_OK);
  EXPECT_EQ(Call(D(), u"UseNewFuturesSymbol", {}, DISPATCH_PROPERTYGET).value.iVal, 0);
  int32_t nid = 0;
  EXPECT_EQ(Call(D(), u"GenerateUniqueID",
                 Args(Var::Long(TradeNote_tlb::mFutures), Var::Long(TradeNote_tlb::mtNew), Var::RefLong(&nid)))
                .hr,
            S_OK);
}

TEST_F(KestrinRoad, AfterDestroyEveryMemberAnswersOkAndDoesNothing) {
  EventSink sink;
  Advise(D(), &sink);
  ASSERT_EQ(Create(), S_OK);
  ASSERT_TRUE(ConnectAndWait(sink));
  ASSERT_EQ(Call(D(), u"Destroy").hr, S_OK);
  // Both counts are taken after Destroy has returned, so what Destroy itself caused does not
  // disturb the comparison. Pumping before the checks gives late events and commands time to
  // appear.
  const size_t events = sink.events.size();
  const size_t commands = sim_->CommandCount();
  ExpectEveryMemberDoesNothing(D());
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(sink.events.size(), events);
  EXPECT_EQ(sim_->CommandCount(), commands);  // nothing reached the gateway
  Unadvise(D(), 1);
}

TEST_F(KestrinRoad, AnApplicationNameTheBusClientRefusesLeavesNoCore) {
  // The refused name fails in Create itself, with an error text, and leaves the object empty but
  // usable: GenerateUniqueID turns 77 into 0, as it does without a core, and a following Create
  // with a good name succeeds.
  CallResult r = Call(D(), u"Create", Args(Var::Text(u"../escape")));
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_FALSE(r.errorDescription.empty());
  int32_t nid = 77;
  EXPECT_EQ(Call(D(), u"GenerateUniqueID",
                 Args(Var::Long(0), Var::Long(TradeNote_tlb::mtNew), Var::RefLong(&nid)))
                .hr,
            S_OK);
  EXPECT_EQ(nid, 0);  // no core
  EXPECT_EQ(Create(), S_OK);
}

// Its queue file and day counters could not be named: refused at Create,
// not as a logon that the gateway accepted and this side refused.
TEST_F(KestrinRoad, AnApplicationNameTooLongToNameItsFilesIsRefusedAtCreate) {
  // 226 characters is the shortest name refused and 225 the longest accepted, so the two calls pin
  // the limit from both sides. A change to the length of the counter file names may move it.
  const std::u16string tooLong(226, u'n');
  CallResult r = Call(D(), u"Create", Args(Var::Text(tooLong.c_str())));
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_NE(Utf8FromUtf16(r.errorDescription).find("is too long to name its day counters"), std::string::npos)
      << Utf8FromUtf16(r.errorDescription);
  int32_t nid = 77;
  EXPECT_EQ(Call(D(), u"GenerateUniqueID", Args(Var::Long(0), Var::Long(TradeNote_tlb::mtNew), Var::RefLong(&nid))).hr,
            S_OK);
  EXPECT_EQ(nid, 0);  // no core
  EXPECT_EQ(Create(std::u16string(225, u'n').c_str()), S_OK);
}

// The log file is named by the client: a link, FIFO or device answers an
// error at once, and nothing is written through a link.
TEST_F(KestrinRoad, SetDebugLogOfALinkAFifoOrADeviceAnswersAnError) {
  ASSERT_EQ(Create(), S_OK);
  std::ofstream(dir_.Path() + "/victim") << "keep me";
  ASSERT_EQ(::symlink("victim", (dir_.Path() + "/linked.log").c_str()), 0);
  // Nobody reads this FIFO. An ordinary open for writing would block until a reader came, so the
  // call must refuse it without waiting.
  ASSERT_EQ(::mkfifo((dir_.Path() + "/pipe.log").c_str(), 0600), 0);
  const struct {
    const char16_t* path;
    const char* reason;
  } cases[] = {{u"linked.log", "is a symbolic link"}, {u"pipe.log", "is not a regular file"},
               {u"/dev/null", "is not a regular file"}};
  for (const auto& c : cases) {
    CallResult r = Call(D(), u"SetDebugLog", Args(Var::Text(c.path)));
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION) << Utf8FromUtf16(c.path);
    EXPECT_NE(Utf8FromUtf16(r.errorDescription).find(c.reason), std::string::npos)
        << Utf8FromUtf16(r.errorDescription);
    EXPECT_EQ(r.errorSource, u"Kestrin.DunmarConnection");
  }
  EXPECT_EQ(Call(D(), u"SetDebugLog", Args(Var::Text(u"kestrin.log"))).hr, S_OK);
  std::ifstream in(dir_.Path() + "/victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

// A futures order by late binding, its answer chosen by the simulator directives in Data.
ComPtr<IDispatch> FuturesOrder(const char16_t* data, int32_t qty = 5) {
  // Builds a complete order, so that a test which changes one field knows what a refusal is about.
  // With the default quantity of 5, directives such as FILLS=2/3 or FILLS=1/1/1/1/1 add up to the
  // whole order.
  ComPtr<IDispatch> o = CreateByProgID(u"TradeNote.NewTradeNote");
  Put(o.Get(), u"Market", Var::Long(TradeNote_tlb::mFutures));
  Put(o.Get(), u"Symbol", Var::Text(u"FITX"));
  Put(o.Get(), u"MaturityMonthYear", Var::Text(u"201103"));
  Put(o.Get(), u"Account", Var::Text(u"1234567"));
  Put(o.Get(), u"Side", Var::Long(TradeNote_tlb::sBuy));
  Put(o.Get(), u"OrderType", Var::Long(TradeNote_tlb::otLimit));
  Put(o.Get(), u"Price", Var::Long(9123));
  Put(o.Get(), u"OrderQty", Var::Long(qty));
  Put(o.Get(), u"Data", Var::Text(data));
  return o;
}

int32_t NidOf(IDispatch* message) {
  CallResult r = Call(message, u"NID", {}, DISPATCH_PROPERTYGET);
  // -1 stands for a result of the wrong type, which keeps it apart from 0, the number of an order
  // that has drawn no ID.
  return r.value.vt == VT_I4 ? r.value.lVal : -1;
}

class KestrinOrders : public KestrinRoad {
 protected:
  // The slots are taken before Create and Connect, so the sinks see the connection events too. The
  // waits use second_, the later slot, so first_ is also up to date when a test body starts.
  void SetUp() override {
    KestrinRoad::SetUp();
    Advise(D(), &first_);
    Advise(D(), &second_);
    ASSERT_EQ(Create(), S_OK);
    ASSERT_TRUE(ConnectAndWait(second_));
    ASSERT_TRUE(LogonAndWait(second_, u"A1", u"secret-a1"));
  }
  // The sinks are unadvised before the base destroys the core, so no event reaches them during
  // teardown. They are members of this derived class and would be destroyed before conn_, so the
  // object must have let them go by then. A test that detached conn_ has to unadvise by itself.
  void TearDown() override {
    if (conn_) {
      Unadvise(D(), 1);
      Unadvise(D(), 2);
    }
    KestrinRoad::TearDown();
  }
  EventSink first_, second_;
};

TEST_F(KestrinOrders, EveryOrderMemberByInvokeReachesTheGatewayAndBothSinksInSlotOrder) {
  std::vector<int> order;
  first_.onEvent = [&](const SeenEvent& e, DISPPARAMS*) {
    if (e.dispid == DISPID_OnExecutionReport) order.push_back(1);
  };
  second_.onEvent = [&](const SeenEvent& e, DISPPARAMS*) {
    if (e.dispid == DISPID_OnExecutionReport) order.push_back(2);
  };
  auto o = FuturesOrder(u"FILLS=2/3");
  // Taken before NewOrder because the pending-new report arrives inside that call. FILLS=2/3 makes
  // two fills, of 2 and 3, so four reports are awaited, and the handlers' list should again
  // alternate, starting with 1.
  const size_t reportsBefore = second_.Count(DISPID_OnExecutionReport);
  ASSERT_EQ(Call(D(), u"NewOrder", Args(Var::Object(o.Get()))).hr, S_OK);
  EXPECT_GT(NidOf(o.Get()), 0);  // drawn by the call and written into the client's object
  // Pending new, confirm, two fills.
  ASSERT_TRUE(PumpUntil([&] { return second_.Count(DISPID_OnExecutionReport) >= reportsBefore + 4; }));
  EXPECT_EQ(first_.Count(DISPID_OnExecutionReport), second_.Count(DISPID_OnExecutionReport));
  for (size_t i = 0; i + 1 < order.size(); i += 2) EXPECT_EQ(order[i], 1) << i;
  const SeenEvent* last = Last(first_, DISPID_OnExecutionReport);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->types, (std::vector<VARTYPE>{VT_DISPATCH, VT_I2}));

  // The other message members, each by name, each S_OK and each reaching the simulator.
  const size_t ordersBefore = sim_->OrderCount();
  ComPtr<IDispatch> replace = CreateByProgID(u"TradeNote.ReplaceTradeNote");
  Put(replace.Get(), u"Market", Var::Long(TradeNote_tlb::mFutures));
  Put(replace.Get(), u"Symbol", Var::Text(u"FITX"));
  Put(replace.Get(), u"OrderQty", Var::Long(1));
  ComPtr<IDispatch> cancel = CreateByProgID(u"TradeNote.CancelTradeNote");
  Put(cancel.Get(), u"Market", Var::Long(TradeNote_tlb::mFutures));
  Put(cancel.Get(), u"Symbol", Var::Text(u"FITX"));
  ComPtr<IDispatch> status = CreateByProgID(u"TradeNote.OrderStatusRequestMessage");
  Put(status.Get(), u"Market", Var::Long(TradeNote_tlb::mFutures));
  Put(status.Get(), u"Symbol", Var::Text(u"FITX"));
  EXPECT_EQ(Call(D(), u"ReplaceOrder", Args(Var::Object(replace.Get()))).hr, S_OK);
  EXPECT_EQ(Call(D(), u"CancelOrder", Args(Var::Object(cancel.Get()))).hr, S_OK);
  EXPECT_EQ(Call(D(), u"OrderStatusRequest", Args(Var::Object(status.Get()))).hr, S_OK);
  for (const char16_t* progId : {u"TradeNote.QuoteMessage", u"TradeNote.QuoteCancelMessage", u"TradeNote.QuoteRequestMessage"}) {
    ComPtr<IDispatch> q = CreateByProgID(progId);
    Put(q.Get(), u"Market", Var::Long(TradeNote_tlb::mOptions));
    Put(q.Get(), u"Symbol", Var::Text(u"TXO"));
    // Cuts the 10 characters of "TradeNote." and the 7 of "Message" from the ProgID.
    // TradeNote.QuoteMessage has 22, which leaves 5 and gives Quote; TradeNote.QuoteCancelMessage
    // has 28, which leaves 11 and gives QuoteCancel.
    const std::u16string member = std::u16string(progId).substr(10, std::u16string(progId).size() - 10 - 7);
    EXPECT_EQ(Call(D(), member == u"QuoteRequest" ? u"QuoteRequest" : member == u"QuoteCancel" ? u"QuoteCancel" : u"Quote",
                   Args(Var::Object(q.Get())))
                  .hr,
              S_OK)
        << Utf8FromUtf16(member);
  }
  EXPECT_TRUE(sim_->WaitOrders(ordersBefore + 3, gwtest::kWait));

  ComPtr<IDispatch> news = CreateByProgID(u"TradeNote.NewsMessage");
  EXPECT_EQ(Call(D(), u"NewsRequest", Args(Var::Object(news.Get()))).hr, S_OK);
  ASSERT_TRUE(PumpUntil([&] { return second_.Count(DISPID_OnNews) > 0; }));
  EXPECT_EQ(first_.Count(DISPID_OnNews), second_.Count(DISPID_OnNews));
  EXPECT_EQ(Last(first_, DISPID_OnNews)->types, (std::vector<VARTYPE>{VT_DISPATCH}));

  EXPECT_EQ(Call(D(), u"Recover", Args(Var::Text(u"000000"), Var::Long(rtAll), Var::Long(rmAll))).hr, S_OK);
  ASSERT_TRUE(PumpUntil([&] { return second_.Count(DISPID_OnRecoverFinished) > 0; }));
  const SeenEvent* finished = Last(first_, DISPID_OnRecoverFinished);
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->types, (std::vector<VARTYPE>{VT_I4}));
  EXPECT_GE(finished->numbers[0], 4);
  // Goes through all the commands and keeps the last match, so after the second recovery it
  // returns that one and not the first. found is a copy and stays valid as more commands arrive.
  // Both uses come after OnRecoverFinished, when the command has surely reached the simulator.
  auto lastRecover = [&] {
    gateway::BusMessage found;
    for (const auto& m : sim_->Commands())
      if (m.Command() == 10003) found = m;
    return found;
  };
  gateway::BusMessage recover = lastRecover();
  EXPECT_EQ(recover.Text("BEGINTIME"), "000000");
  EXPECT_EQ(recover.Int("TYPE"), rtAll);
  EXPECT_EQ(recover.Int("MARKET"), rmAll);
  EXPECT_EQ(recover.Text("ID"), "A1");
  EXPECT_EQ(Call(D(), u"Recover2", Args(Var::Text(u"000000"), Var::Text(u"235959"), Var::Long(rtFilled),
                                        Var::Long(rmOTC)))
                .hr,
            S_OK);
  ASSERT_TRUE(PumpUntil([&] { return second_.Count(DISPID_OnRecoverFinished) > 1; }));
  recover = lastRecover();
  EXPECT_EQ(recover.Names(),
            (std::vector<std::string>{"CMD", "BEGINTIME", "ENDTIME", "TYPE", "MARKET", "CID", "ID", "ADMIN"}));
  EXPECT_EQ(recover.Text("BEGINTIME"), "000000");
  EXPECT_EQ(recover.Text("ENDTIME"), "235959");
  EXPECT_EQ(recover.Int("TYPE"), rtFilled);
  EXPECT_EQ(recover.Int("MARKET"), rmOTC);

  EXPECT_EQ(Call(D(), u"SetLanguage", Args(Var::Long(mlChinese))).hr, S_OK);
  EXPECT_EQ(Call(D(), u"SetDebugLog", Args(Var::Text(u"kestrin-debug.log"))).hr, S_OK);
  EXPECT_EQ(Call(D(), u"LockThisAE", Args(Var::Bool(VARIANT_TRUE))).hr, S_OK);
  ASSERT_TRUE(sim_->WaitCommands(4, gwtest::kWait));
  // The lock is awaited before it is lifted. Unlocked is also the starting state, so without this
  // step the check after the second call could pass although neither command had any effect.
  EXPECT_TRUE(PumpUntil([&] { return sim_->IsLocked("A1"); }));
  EXPECT_EQ(Call(D(), u"LockThisAE", Args(Var::Short(1))).hr, S_OK);  // 1 is not VARIANT_TRUE: unlocks
  EXPECT_TRUE(PumpUntil([&] { return !sim_->IsLocked("A1"); }));
  EXPECT_EQ(Call(D(), u"Disconnect").hr, S_OK);
}

// A day counter of the logged-on user, as the file it is kept in.
void SetDayCounter(const std::string& folder, const char* kind, int32_t value) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y%m%d", &local);
  const std::string path = folder + "/Persistent/KestrinRoad.A1." + kind + ".NID.Seq." + day;
  // Opened without O_CREAT: the file must exist already, so the helper works only once A1 has
  // logged on, and a name that does not match fails here instead of producing a stray file. The
  // value overwrites the first four bytes in the machine's byte order while the core is running,
  // and the tests depend on the core using it at its next draw.
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(::pwrite(fd, &value, sizeof value, 0), static_cast<ssize_t>(sizeof value));
  ::close(fd);
}

// With the day's order IDs used up, a new order would go nowhere: NewOrder
// says why, in the language set. The other members keep their debug line.
TEST_F(KestrinOrders, NewOrderWithNoOrderIDLeftAnswersWhyInTheLanguageSet) {
  // Both counters are used up, since CancelOrder further down has to meet the same shortage as
  // NewOrder. 1048576 is a value at which no ID is left, as the refusals below show.
  SetDayCounter(dir_.Path(), "Order", 1048576);
  SetDayCounter(dir_.Path(), "Cancel", 1048576);
  const size_t reportsBefore = second_.Count(DISPID_OnExecutionReport);
  auto o = FuturesOrder(u"NOFILL");
  CallResult r = Call(D(), u"NewOrder", Args(Var::Object(o.Get())));
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.errorDescription, u"No order ID left for today.");
  EXPECT_EQ(r.errorSource, u"Kestrin.DunmarConnection");
  EXPECT_EQ(NidOf(o.Get()), 0);

  ASSERT_EQ(Call(D(), u"SetLanguage", Args(Var::Long(mlChinese))).hr, S_OK);
  r = Call(D(), u"NewOrder", Args(Var::Object(o.Get())));
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  // 今日委託書號已用完。
  EXPECT_EQ(r.errorDescription, u"\u4ECA\u65E5\u59D4\u8A17\u66F8\u865F\u5DF2\u7528\u5B8C\u3002");

  ComPtr<IDispatch> cancel = CreateByProgID(u"TradeNote.CancelTradeNote");
  Put(cancel.Get(), u"Market", Var::Long(TradeNote_tlb::mFutures));
  Put(cancel.Get(), u"Symbol", Var::Text(u"FITX"));
  EXPECT_EQ(Call(D(), u"CancelOrder", Args(Var::Object(cancel.Get()))).hr, S_OK);
  EXPECT_EQ(second_.Count(DISPID_OnExecutionReport), reportsBefore) << "no pending new for an order not sent";

  // Nothing reached the gateway: the next order it sees is the one after.
  SetDayCounter(dir_.Path(), "Order", 5);
  auto next = FuturesOrder(u"NOFILL");
  ASSERT_EQ(Call(D(), u"NewOrder", Args(Var::Object(next.Get()))).hr, S_OK);
  ASSERT_TRUE(sim_->WaitOrders(1, gwtest::kWait));
  // No other order is placed successfully in this test, so the total of 1 proves that the two
  // refused ones never arrived, and the matching ID shows that the one present is next.
  EXPECT_EQ(sim_->Orders().size(), 1u);
  EXPECT_EQ(sim_->Orders().front().nid, NidOf(next.Get()));
}

TEST_F(KestrinOrders, ASinkPlacesAnOrderInsideAReportAndGetsItsPendingNewNested) {
  ComPtr<IDispatch> inner = FuturesOrder(u"NOFILL", 1);
  bool placed = false;
  std::vector<std::string> trace;
  first_.onEvent = [&](const SeenEvent& e, DISPPARAMS*) {
    if (e.dispid != DISPID_OnExecutionReport) return;
    trace.push_back("report");
    if (!placed) {
      // Set before the call, because the inner order's report enters this same handler while
      // NewOrder is still running; set later, each nested report would place another order. The
      // list thus reads report, call, report, return.
      placed = true;
      trace.push_back("call");
      EXPECT_EQ(Call(D(), u"NewOrder", Args(Var::Object(inner.Get()))).hr, S_OK);
      trace.push_back("return");
    }
  };
  auto outer = FuturesOrder(u"NOFILL");
  ASSERT_EQ(Call(D(), u"NewOrder", Args(Var::Object(outer.Get()))).hr, S_OK);
  ASSERT_TRUE(PumpUntil([&] { return placed; }));
  // The inner order's pending-new report came inside the call.
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace[1], "call");
  EXPECT_EQ(trace[2], "report");
  EXPECT_EQ(trace[3], "return");
  EXPECT_GT(NidOf(inner.Get()), 0);
  EXPECT_TRUE(sim_->WaitOrders(2, gwtest::kWait));
}

TEST_F(KestrinOrders, AnOrderWhoseSymbolWasNeverSetGoesOutWithFiveBlanks) {
  ASSERT_EQ(Put(D(), u"UseNewFuturesSymbol", Var::Short(1)), S_OK);  // the symbol as written
  ComPtr<IDispatch> o = CreateByProgID(u"TradeNote.NewTradeNote");
  Put(o.Get(), u"Market", Var::Long(TradeNote_tlb::mFutures));
  Put(o.Get(), u"MaturityMonthYear", Var::Text(u"201103"));
  Put(o.Get(), u"OrderQty", Var::Long(1));
  Put(o.Get(), u"Data", Var::Text(u"NOFILL"));
  const size_t before = sim_->OrderCount();
  ASSERT_EQ(Call(D(), u"NewOrder", Args(Var::Object(o.Get()))).hr, S_OK);
  ASSERT_TRUE(sim_->WaitOrders(before + 1, gwtest::kWait));
  const auto orders = sim_->Orders();
  const std::string symbol = orders.back().Field("Symbol");
  // The length is checked first because find_first_not_of also answers npos for an empty string,
  // which would pass the blank test without a single blank.
  ASSERT_GE(symbol.size(), 5u) << orders.back().record;
  EXPECT_EQ(symbol.find_first_not_of(' '), std::string::npos) << "[" << symbol << "]";
}

// Tears everything down from inside the confirm while five fills are still to come. Both sinks are
// unadvised there, so the fills may not raise seen beyond 2, and each sink's count returns to 1.
// conn_ was detached, so the fixture's TearDown does nothing with the object.
TEST_F(KestrinOrders, DestroyAndReleaseInsideAReportEventWhileMoreReportsAreOnTheWay) {
  int seen = 0;
  IDispatch* raw = conn_.Detach();  // the sink holds the last reference
  ComPtr<IDispatch> kept;
  first_.onEvent = [&](const SeenEvent& e, DISPPARAMS*) {
    // The short circuit lets ++seen run only for reports, so 1 is the pending new raised inside
    // NewOrder and 2 is the confirm.
    if (e.dispid != DISPID_OnExecutionReport || ++seen != 2) return;  // the confirm
    kept = ComPtr<IDispatch>(e.objects.at(0));
    EXPECT_EQ(Call(raw, u"Destroy").hr, S_OK);
    Unadvise(raw, 1);
    Unadvise(raw, 2);
    raw->Release();  // the object goes once this event has returned
  };
  auto o = FuturesOrder(u"FILLS=1/1/1/1/1");
  ASSERT_EQ(Call(raw, u"NewOrder", Args(Var::Object(o.Get()))).hr, S_OK);
  ASSERT_TRUE(PumpUntil([&] { return seen >= 2; }));
  PumpFor(300ms);  // the fills reach a core that is gone
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(first_.refs, 1u);
  EXPECT_EQ(second_.refs, 1u);
  ASSERT_TRUE(kept);
  CallResult symbol = Call(kept.Get(), u"Symbol", {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(std::u16string(BstrView(symbol.value.bstrVal)), u"     ");  // its own empty tree
  VariantClear(&symbol.value);
}

TEST_F(KestrinOrders, ARefusedOrderAnswersItsReasonInTheCodePageAndSendsNothing) {
  struct Case {
    const char16_t* member;
    const char16_t* value;
    std::u16string description;
  };
  // Each row spoils one field of an otherwise complete order, and the reason names that field and
  // its value. The Chinese values must come back unchanged after conversion through code page 950.
  const Case cases[] = {
      {u"OrderID", u"AB1234", u"Order refused: OrderID [AB1234] does not fit its field."},
      {u"Account", u"\u5e33\u865f", u"Order refused: Account [\u5e33\u865f] is not a number."},
      {u"BrokerID", u"\u53f0\u7063\u671f\u8ca8", u"Order refused: BrokerID [\u53f0\u7063\u671f\u8ca8] does not fit its field."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8FromUtf16(c.member));
    auto o = FuturesOrder(u"NOFILL");
    Put(o.Get(), c.member, Var::Text(c.value));
    const size_t orders = sim_->OrderCount();
    const size_t reports = second_.Count(DISPID_OnExecutionReport);
    const CallResult r = Call(D(), u"NewOrder", Args(Var::Object(o.Get())));
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.errorDescription, c.description);
    EXPECT_EQ(r.errorSource, u"Kestrin.DunmarConnection");
    EXPECT_EQ(second_.Count(DISPID_OnExecutionReport), reports) << "no pending-new report";
    // A pending-new report would come inside the call, so it was checked at once; an order on its
    // way to the simulator needs time, so the loop pumps for 100 ms before comparing the count.
    PumpFor(100ms);
    EXPECT_EQ(sim_->OrderCount(), orders) << "nothing sent";
  }
  // A cancel's refusal is logged only: every member but NewOrder answers S_OK.
  ComPtr<IDispatch> cancel = CreateByProgID(u"TradeNote.CancelTradeNote");
  Put(cancel.Get(), u"Market", Var::Long(TradeNote_tlb::mFutures));
  Put(cancel.Get(), u"Symbol", Var::Text(u"FITX"));
  Put(cancel.Get(), u"OrderID", Var::Text(u"AB1234"));
  EXPECT_EQ(Call(D(), u"CancelOrder", Args(Var::Object(cancel.Get()))).hr, S_OK);
}

TEST_F(KestrinOrders, ABusFailureNeverCrossesTheObjectAndOnlyNewOrderReportsIt) {
  // More than the bus client's 1 MiB frame cap: publishing it raises inside
  // the bus client, and the core lets it through.
  const std::u16string huge(1100000, u'x');
  // An order's Data: the core answers for it (it never raises).
  auto order = FuturesOrder(huge.c_str());
  CallResult r = Call(D(), u"NewOrder", Args(Var::Object(order.Get())));
  // Two outcomes are accepted here: an error that names the size, or S_OK. The text has 1100000
  // characters against a cap of 1048576 bytes, so it is too large even at one byte each.
  if (r.hr == DISP_E_EXCEPTION) {
    EXPECT_NE(Utf8FromUtf16(r.errorDescription).find("too large"), std::string::npos)
        << Utf8FromUtf16(r.errorDescription);
    EXPECT_EQ(r.errorSource, u"Kestrin.DunmarConnection");
  } else {
    EXPECT_EQ(r.hr, S_OK);
  }
  // A news request's text: raised through the core, logged, S_OK.
  ComPtr<IDispatch> news = CreateByProgID(u"TradeNote.NewsMessage");
  Put(news.Get(), u"Text", Var::Text(huge.c_str()));
  EXPECT_EQ(Call(D(), u"NewsRequest", Args(Var::Object(news.Get()))).hr, S_OK);

  // The object still works.
  auto normal = FuturesOrder(u"NOFILL");
  const size_t before = second_.Count(DISPID_OnExecutionReport);
  ASSERT_EQ(Call(D(), u"NewOrder", Args(Var::Object(normal.Get()))).hr, S_OK);
  // NOFILL brings two reports, the pending new and the confirm, and the second needs the gateway;
  // reaching before + 2 shows that orders still get through after both oversized messages.
  EXPECT_TRUE(PumpUntil([&] { return second_.Count(DISPID_OnExecutionReport) >= before + 2; }));
}

}  // namespace
