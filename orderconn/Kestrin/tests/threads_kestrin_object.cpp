// DunmarConnection from the inside: the core's callbacks fed straight to the
// object, and the flags as the core receives them. Report and news events
// wrap the core's message in a TradeNote object made by CoCreateInstance.
#include "foundation/log/Log.h"
#include "foundation/log/LogObject.h"
#include "messages/TExecutionReportMessage.h"
#include "foundation/system/Startup.h"
#include "messages/TNewsMessage.h"
#include "messages/TradeNote/TNewTradeNoteImpl.h"
#include "orderconn/Kestrin/TDunmarConnectionImpl.h"
#include "orderconn/Kestrin/tests/KestrinTestSupport.h"
#include "testing/fakebroker/BusTestSupport.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

// The one piece of TradeNote's library that its classes compiled here need.
platform::ComModule& TradeNote_tlb::TradeNoteModule() {
  static platform::ComModule module;
  return module;
}

using namespace kestrintest;
using namespace Kestrin_tlb;

namespace {

using Object = ComObject<TDunmarConnectionImpl>;

// Reads a text property by name through Call. The characters are copied into s before VariantClear
// frees the BSTR, so the returned string owns its text. A result of another type goes to BstrView
// as null instead of being read through the wrong union member.
std::u16string ReadText(IDispatch* d, const char16_t* name) {
  CallResult r = Call(d, name, {}, DISPATCH_PROPERTYGET);
  EXPECT_EQ(r.hr, S_OK);
  std::u16string s(BstrView(r.value.vt == VT_BSTR ? r.value.bstrVal : nullptr));
  VariantClear(&r.value);
  return s;
}

class KestrinObject : public RegisteredServers {
 protected:
  // The base sets up first, before the object is made. The AddRef is the one reference obj_ owns,
  // and Releaser gives back that reference instead of deleting, so obj_.reset() destroys the
  // object only when nobody else still holds it.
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

// The event object reads the core's tree only while the core's message lives. Inside the handler
// Symbol is TXFA6; once the inner block has freed the report, the same object falls back to an
// empty tree of its own, where Symbol is five blanks and ClOrdID is empty. A client may thus keep
// the object past the event, but must copy the values it wants during it.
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
  // The bool true arrives as 1 in a 16-bit integer, not as VARIANT_TRUE, which is -1. The report
  // itself is counted in objects, so numbers holds this one value.
  EXPECT_EQ(sink.events[0].numbers, (std::vector<int32_t>{1}));
  EXPECT_EQ(symbolDuringEvent, u"TXFA6");
  ASSERT_TRUE(kept);
  EXPECT_EQ(ReadText(kept.Get(), u"Symbol"), u"     ");  // unset: five blanks
  EXPECT_EQ(ReadText(kept.Get(), u"ClOrdID"), u"");

  // News likewise, through OnNews with a result asked for.
  ComPtr<IDispatch> keptNews;
  std::u16string headline;
  // The report handler has to be replaced first: left in place, it would overwrite kept and ask a
  // news object for Symbol.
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
  // The sink is a local of this test, while obj_ belongs to the fixture and outlives it. Cookie 1
  // is the first slot; without this call the object would later release a sink that is already
  // destroyed.
  Unadvise(D(), 1);
}

// Traces changes to the sink list made from inside an event. On OnRecoverFinished(7), a frees slot
// 1 and late takes it, yet b in slot 2 is still called and late is not. OnDisconnected then finds
// late and b, which leaves a with 1 event, late with 1 and b with 2.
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

// Being connected when an event starts is not enough: b is connected then, but a removes it before
// its turn and it must be skipped, while c behind it is still called. The counts are 1, 0 and 1.
// The handler unadvises with no guard, so it suits a single event.
TEST_F(KestrinObject, ASinkUnadvisedByAnEarlierOneDuringAnEventIsNotCalled) {
  EventSink a, b, c;
  Advise(D(), &a);
  const DWORD cookieB = Advise(D(), &b);
  Advise(D(), &c);
  a.onEvent = [&](const SeenEvent&, DISPPARAMS*) { EXPECT_EQ(Unadvise(D(), cookieB), S_OK); };
  obj_->OnRecoverFinished(3);
  EXPECT_EQ(a.events.size(), 1u);
  EXPECT_TRUE(b.events.empty()) << "called after it was unadvised";
  EXPECT_EQ(c.events.size(), 1u);
  obj_.reset();
  EXPECT_EQ(b.refs, 1u);
}

// A sink that describes its failure and names an argument, as Invoke lets it.
class DescribingSink final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_IDunmarConnectionEvents) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Does not delete, because the sink lives on the stack. The count starts at 1 for the test
  // itself, so a value of 1 after obj_.reset() shows that the object gave back the references it
  // took.
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Fails on purpose in both branches. The result pointer is noted before the check for room, so
  // it is recorded even when the error arguments are missing. The three strings written to
  // excepInfo pass to the caller, which must free them with SysFreeString.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO* excepInfo,
                 UINT* argErr) override {
    ++calls;
    if (result != nullptr) resultAskedBy.push_back(id);
    if (excepInfo == nullptr || argErr == nullptr) {
      ++withoutRoom;
      return DISP_E_EXCEPTION;
    }
    excepInfo->scode = E_FAIL;
    excepInfo->bstrSource = SysAllocString(u"Sink");
    excepInfo->bstrDescription = SysAllocString(u"the client's handler failed");
    excepInfo->bstrHelpFile = SysAllocString(u"sink.hlp");
    *argErr = 0;
    return DISP_E_EXCEPTION;
  }
  ULONG refs = 1;
  int calls = 0;
  int withoutRoom = 0;
  std::vector<DISPID> resultAskedBy;
};

TEST_F(KestrinObject, EverySinkGetsRoomForItsFailureAndWhatItWritesIsFreed) {
  DescribingSink describing;
  EventSink next;
  Advise(D(), &describing);
  Advise(D(), &next);
  obj_->OnConnected();
  obj_->OnLogonReply("Logon OK", true, 3);
  obj_->OnRecoverFinished(2);
  {
    TNewsMessage news;
    news.SetHeadline("Closing early");
    obj_->OnNews(&news);
  }
  EXPECT_EQ(describing.calls, 4);
  EXPECT_EQ(describing.withoutRoom, 0) << "a sink that fills them would write through null";
  EXPECT_EQ(next.events.size(), 4u) << "a failing sink does not stop the others";
  EXPECT_EQ(describing.resultAskedBy, std::vector<DISPID>{DISPID_OnNews}) << "OnNews alone asks for a result";
  obj_.reset();
  EXPECT_EQ(describing.refs, 1u);
}

std::vector<Var> OneArg(Var v) {
  std::vector<Var> a;
  a.push_back(std::move(v));
  return a;
}

TEST_F(KestrinObject, CreateTwoLanguageAndDebugLogReachTheCore) {
  ASSERT_EQ(Call(D(), u"Create", OneArg(Var::Text(u"KestrinCreate"))).hr, S_OK);
  EXPECT_EQ(obj_->Core()->GetNewOrderRender(0, 0)->Render().Length(), 74) << "futures layouts";
  ASSERT_EQ(Call(D(), u"Create2", OneArg(Var::Text(u"KestrinCreate2"))).hr, S_OK);
  UFC::TDunmarConnection* core = obj_->Core();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->GetNewOrderRender(0, 0)->Render().Length(), 75) << "the options layouts in the futures slots";
  EXPECT_EQ(core->GetNewOrderRender(1, 0)->Render().Length(), 75);

  UFC::AnsiString english, chinese;
  ASSERT_EQ(core->ErrorTable()->GetValue("Dunmar", "51", english), 1);
  ASSERT_EQ(Call(D(), u"SetLanguage", OneArg(Var::Long(mlChinese))).hr, S_OK);
  ASSERT_EQ(core->ErrorTable()->GetValue("Dunmar", "51", chinese), 1);
  EXPECT_NE(std::string(chinese.c_str()), std::string(english.c_str()));

  // Clearing the log first makes the later swap conclusive: SetLogObject returns the log it
  // replaces, so a null there means that SetDebugLog installed nothing. The previous log goes back
  // before the assertions, and Flush comes before the file is read, since lines may still be
  // buffered.
  UFC::LogObject* before = UFC::SetLogObject(nullptr);
  ASSERT_EQ(Call(D(), u"SetDebugLog", OneArg(Var::Text(u"kestrin-object.log"))).hr, S_OK);
  UFC::WriteDebugLog(" a line of the object's log");
  UFC::LogObject* installed = UFC::SetLogObject(before);  // hands the log back to whoever had it
  ASSERT_NE(installed, nullptr) << "SetDebugLog installed no log";
  installed->Flush();
  std::ifstream in("kestrin-object.log");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find(" a line of the object's log"), std::string::npos) << text;
  EXPECT_EQ(Call(D(), u"Destroy").hr, S_OK);
}

// With TradeNote unregistered the object cannot make the wrapper, and report and news are dropped
// whole rather than sent with a null object. OnLogonReply carries only text and numbers, so it
// still arrives, with {1, 3} for accepted and the connection ID.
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
  // The first two flags become true for VARIANT_TRUE, which is -1, while 1 and 2 count as false.
  // UseNewFuturesSymbol accepts both 1 and -1. Row order matters: the put of 2 follows a put of
  // true, so it must actively clear EnableFilledStatus, not merely leave it alone.
  const Case cases[] = {
      {u"SendFillZeroQty", 1, false},      {u"SendFillZeroQty", VARIANT_TRUE, true},
      {u"SendFillZeroQty", 0, false},      {u"EnableFilledStatus", 1, false},
      {u"EnableFilledStatus", VARIANT_TRUE, true}, {u"EnableFilledStatus", 2, false},
      {u"UseNewFuturesSymbol", 1, true},   {u"UseNewFuturesSymbol", 0, false},
      {u"UseNewFuturesSymbol", -1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Put(D(), c.flag, Var::Short(c.value)), S_OK);
    // Reads the core's own field instead of the property, so a put that stopped in the object
    // would show. The last branch takes every other name: a row for a new flag needs a branch
    // here.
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

TEST_F(KestrinObject, ASinkThatRaisesIsAFailingSinkAndTheReportItKeptReadsItsOwnTree) {
  EventSink raising, next;
  ComPtr<IDispatch> kept;
  // Keeps the object before throwing, so the reference outlives the failed call. The throw happens
  // even for events without objects, as in the OnLogonReply below.
  raising.onEvent = [&](const SeenEvent& e, DISPPARAMS*) {
    if (!e.objects.empty()) kept = ComPtr<IDispatch>(e.objects[0]);
    throw std::runtime_error("the client's handler failed");
  };
  Advise(D(), &raising);
  Advise(D(), &next);
  for (int i = 0; i < 2; ++i) {  // a report, then news
    // Dropped at the start of each pass, so the assertion further down cannot pass on the report
    // kept in pass 0 when the news of pass 1 never arrived.
    kept.Reset();
    {
      auto report = std::make_unique<TExecutionReportMessage>();
      report->SetSymbol("TXFA6");
      TNewsMessage news;
      news.SetHeadline("Closing early");
      EXPECT_NO_THROW(i == 0 ? obj_->OnExecutionReport(report.get(), false) : obj_->OnNews(&news));
    }  // the core frees what it reported
    EXPECT_EQ(next.events.size(), static_cast<size_t>(i + 1)) << "the sink after the failing one";
    ASSERT_TRUE(kept);
    CallResult r = Call(kept.Get(), i == 0 ? u"Symbol" : u"Headline", {}, DISPATCH_PROPERTYGET);
    EXPECT_EQ(std::u16string(BstrView(r.value.bstrVal)), i == 0 ? u"     " : u"");
    VariantClear(&r.value);
  }
  EXPECT_NO_THROW(obj_->OnLogonReply("Logon OK.", true, 1));
  EXPECT_EQ(next.events.size(), 3u);
  kept.Reset();
  obj_.reset();
  EXPECT_EQ(raising.refs, 1u);
  EXPECT_EQ(next.refs, 1u);
}

// A NewTradeNote of the client's own whose Instance answers what it likes.
class ForeignNote : public TradeNote_tlb::TNewTradeNoteImpl {
 public:
  VARIANT answer{};
  // Hands out a value the caller owns, as a COM getter must: an object gets its own reference and
  // a text its own copy. Returning answer as it is would let the caller's VariantClear free the
  // test's string or drop the test's reference. VT_BYREF values own nothing and go out unchanged.
  HRESULT get_Instance(VARIANT* Value) override {
    *Value = answer;
    if (answer.vt == VT_DISPATCH && answer.pdispVal) answer.pdispVal->AddRef();
    if (answer.vt == VT_BSTR) Value->bstrVal = SysAllocString(answer.bstrVal);
    return S_OK;
  }
};

// Five values that hold no message go through three members, 15 calls in all. NewOrder accepts the
// note's interface, finds no message in Instance and answers S_OK; the other ten calls fail on the
// interface type. counted is not advised here: its count of 1 shows that the reference given out
// by get_Instance came back.
TEST_F(KestrinObject, AnInstanceThatIsNoMessageSendsNothingAndIsFreed) {
  ASSERT_EQ(obj_->Create(nullptr), S_OK);
  EventSink counted;
  BSTR text = SysAllocString(u"not a message");
  int32_t number = 7;
  const struct {
    const char* what;
    VARIANT v;
  } cases[] = {
      {"empty", [] { VARIANT v{}; v.vt = VT_EMPTY; return v; }()},
      {"a null reference", [] { VARIANT v{}; v.vt = VT_BYREF; return v; }()},
      {"a typed reference", [&] { VARIANT v{}; v.vt = VT_BYREF | VT_I4; v.plVal = &number; return v; }()},
      {"a text", [&] { VARIANT v{}; v.vt = VT_BSTR; v.bstrVal = text; return v; }()},
      {"an object", [&] { VARIANT v{}; v.vt = VT_DISPATCH; v.pdispVal = &counted; return v; }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* note = new ComObject<ForeignNote>();
    note->AddRef();
    note->answer = c.v;
    for (const char16_t* member : {u"NewOrder", u"ReplaceOrder", u"CancelOrder"}) {
      std::vector<Var> args;
      args.push_back(Var::Object(static_cast<TradeNote_tlb::INewTradeNote*>(note)));
      const CallResult r = Call(D(), member, std::move(args));
      // A note answers only for INewTradeNote.
      EXPECT_EQ(r.hr, std::u16string(member) == u"NewOrder" ? S_OK : DISP_E_TYPEMISMATCH) << Utf8FromUtf16(member);
    }
    note->Release();
    EXPECT_EQ(counted.refs, 1u);
  }
  SysFreeString(text);
  EXPECT_TRUE(counted.events.empty());
}

// A sink that unadvises itself from its source when it is let go, as a
// self-deleting sink's destructor may; the source is known only by a plain pointer.
class UnadvisingSink final : public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_IDunmarConnectionEvents) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    const ULONG n = --refs;
    if (n == 0) unadvised = Unadvise(source, cookie);
    return n;
  }
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }

  IDispatch* source = nullptr;
  DWORD cookie = 0;
  ULONG refs = 1;
  HRESULT unadvised = S_FALSE;  // until the call back
};

// The sink's count goes from 1 to 2 with Advise, to 1 after its own Release, and to 0 when the
// object clears its slot during its last release. That zero calls Unadvise on an object already
// being torn down, so references taken and returned there must not start a second deletion.
TEST_F(KestrinObject, ASinkThatCallsBackAsTheLastReleaseLetsItGoDoesNotDeleteTheObjectTwice) {
  UnadvisingSink sink;
  sink.source = D();
  sink.cookie = Advise(D(), &sink);
  ASSERT_NE(sink.cookie, 0u);
  sink.Release();  // the object's point holds it alone now
  obj_.reset();    // the last release lets the sink go, which calls back into the object
  EXPECT_EQ(sink.unadvised, CONNECT_E_NOCONNECTION);  // its slot was already empty
}

}  // namespace
