// DunmarConnection from the inside: the core's callbacks fed straight to the
// object, and the flags as the core receives them. Report and news events
// wrap the core's message in a TradeNote object made by CoCreateInstance.
#include "messages/TExecutionReportMessage.h"
#include "foundation/Startup.h"
#include "messages/TNewsMessage.h"
#include "orderconn/Kestrin/TDunmarConnectionImpl.h"
#include "orderconn/Kestrin/tests/KestrinTestSupport.h"
#include "testing/fakebroker/BusTestSupport.h"

#include <memory>

using namespace kestrintest;
using namespace Kestrin_tlb;

namespace {

using Object = ComObject<TDunmarConnectionImpl>;

std::u16string ReadText(IDispatch* d, const char16_t* name) {
  CallResult r = Call(d, name, {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(r.hr, S_OK);
  std::u16string s(BstrView(r.value.vt == VT_BSTR ? r.value.bstrVal : nullptr));
  VariantClear(&r.value);
  return s;
}

class KestrinObject : public RegisteredServers {
 protected:
  void SetUp() override {
    RegisteredServers::SetUp();
    Object* raw = nullptr;
    ASSERT_EQ(Object::CreateInstance(&raw), S_OK);
    raw->AddRef();
    obj_.reset(raw);
  }
  IDispatch* D() { return static_cast<IDunmarConnection*>(obj_.get()); }

  struct Releaser {
    void operator()(Object* o) const { o->Release(); }
  };
  bustest::TempDir dir_;
  std::unique_ptr<Object, Releaser> obj_;
};

TEST_F(KestrinObject, AReportKeptAfterItsEventReadsItsOwnEmptyTree) {
  EventSink sink;
  ComPtr<IDispatch> kept;
  std::u16string symbolDuringEvent;
  sink.onEvent = [&](const SeenEvent& e, DISPPARAMS*) {
    ASSERT_EQ(e.objects.size(), 1u);
    kept = ComPtr<IDispatch>(e.objects[0]);
    symbolDuringEvent = ReadText(kept.Get(), u"Symbol");
  };
  Advise(D(), &sink);
  {
    auto report = std::make_unique<TExecutionReportMessage>();
    report->SetSymbol("TXFA6");
    report->SetClOrdID("C-1");
    obj_->OnExecutionReport(report.get(), true);
  }  // the core frees its report, and with it the tree
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].dispid, DISPID_OnExecutionReport);
  EXPECT_EQ(sink.events[0].types, (std::vector<VARTYPE>{VT_DISPATCH, VT_I2}));
  EXPECT_EQ(sink.events[0].numbers, (std::vector<int32_t>{1}));
  EXPECT_EQ(symbolDuringEvent, u"TXFA6");
  ASSERT_TRUE(kept);
  EXPECT_EQ(ReadText(kept.Get(), u"Symbol"), u"     ");  // unset: five blanks
  EXPECT_EQ(ReadText(kept.Get(), u"ClOrdID"), u"");

  // News likewise, through OnNews with a result asked for.
  ComPtr<IDispatch> keptNews;
  std::u16string headline;
  sink.onEvent = [&](const SeenEvent& e, DISPPARAMS*) {
    keptNews = ComPtr<IDispatch>(e.objects.at(0));
    headline = ReadText(keptNews.Get(), u"Headline");
  };
  {
    TNewsMessage news;
    news.SetHeadline("Closing early");
    obj_->OnNews(&news);
  }
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[1].dispid, DISPID_OnNews);
  EXPECT_EQ(sink.events[1].types, (std::vector<VARTYPE>{VT_DISPATCH}));
  EXPECT_EQ(headline, u"Closing early");
  EXPECT_EQ(ReadText(keptNews.Get(), u"Headline"), u"");
  Unadvise(D(), 1);
}

TEST_F(KestrinObject, SinksThatUnadviseOrAdviseDuringAnEventAreSafe) {
  EventSink a, b, late;
  DWORD cookieA = Advise(D(), &a);
  Advise(D(), &b);
  a.onEvent = [&](const SeenEvent&, DISPPARAMS*) {
    Unadvise(D(), cookieA);  // itself
    Advise(D(), &late);      // into the slot just freed
  };
  obj_->OnRecoverFinished(7);
  ASSERT_EQ(a.events.size(), 1u);
  ASSERT_EQ(b.events.size(), 1u);
  EXPECT_EQ(b.events[0].types, (std::vector<VARTYPE>{VT_I4}));
  EXPECT_EQ(b.events[0].numbers, (std::vector<int32_t>{7}));
  EXPECT_TRUE(late.events.empty());  // joined after this event began
  obj_->OnDisconnected();
  EXPECT_EQ(a.events.size(), 1u);
  EXPECT_EQ(late.events.size(), 1u);
  EXPECT_EQ(b.events.size(), 2u);
  obj_.reset();  // lets the sinks go while they live
  EXPECT_EQ(b.refs, 1u);
  EXPECT_EQ(late.refs, 1u);
}

TEST_F(KestrinObject, NoReportEventWhenTradeNoteCannotCreateItsObject) {
  EventSink sink;
  Advise(D(), &sink);
  void* handle = ::dlopen(TRADENOTE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  auto unreg = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllUnregisterServer"));
  ASSERT_EQ(unreg(), S_OK);
  TExecutionReportMessage report;
  obj_->OnExecutionReport(&report, false);
  TNewsMessage news;
  obj_->OnNews(&news);
  EXPECT_TRUE(sink.events.empty());
  obj_->OnLogonReply("Logon OK", true, 3);
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].texts, (std::vector<std::u16string>{u"Logon OK"}));
  EXPECT_EQ(sink.events[0].numbers, (std::vector<int32_t>{1, 3}));
  ::dlclose(handle);
  Unadvise(D(), 1);
}

TEST_F(KestrinObject, FlagPutsReachTheCoreOnlyForTheValuesTheyTake) {
  ASSERT_EQ(Call(D(), u"Create", [] {
              std::vector<Var> a;
              a.push_back(Var::Text(u"ab"));
              return a;
            }()).hr,
            S_OK);
  UFC::TDunmarConnection* core = obj_->Core();
  ASSERT_NE(core, nullptr);
  // At most two characters: "MApp@" with the host name and the tick count.
  const std::string name = core->ApplicationName().c_str();
  EXPECT_EQ(name.rfind(std::string("MApp@") + UFC::LocalHostName + ".", 0), 0u) << name;
  EXPECT_EQ(TDunmarConnectionImpl::ApplicationNameFor("abc"), "abc");

  struct Case {
    const char16_t* flag;
    VARIANT_BOOL value;
    bool expected;
  };
  const Case cases[] = {
      {u"SendFillZeroQty", 1, false},      {u"SendFillZeroQty", VARIANT_TRUE, true},
      {u"SendFillZeroQty", 0, false},      {u"EnableFilledStatus", 1, false},
      {u"EnableFilledStatus", VARIANT_TRUE, true}, {u"EnableFilledStatus", 2, false},
      {u"UseNewFuturesSymbol", 1, true},   {u"UseNewFuturesSymbol", 0, false},
      {u"UseNewFuturesSymbol", -1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Put(D(), c.flag, Var::Short(c.value)), S_OK);
    const bool actual = std::u16string(c.flag) == u"SendFillZeroQty"      ? core->SendFillZeroQty
                        : std::u16string(c.flag) == u"EnableFilledStatus" ? core->EnableFilledStatus
                                                                          : core->UseNewFuturesSymbol;
    EXPECT_EQ(actual, c.expected) << Utf8FromUtf16(c.flag) << " put " << c.value;
  }
  EXPECT_EQ(Put(D(), u"ClearMemberID", Var::Text(u"F123")), S_OK);
  EXPECT_STREQ(core->ClearMemberID.c_str(), "F123");
  EXPECT_EQ(Call(D(), u"Destroy").hr, S_OK);
  EXPECT_EQ(obj_->Core(), nullptr);
}

}  // namespace
