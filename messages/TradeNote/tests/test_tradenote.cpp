// TradeNote as its clients see it: registered in a temporary registry, created
// by ProgID through CoCreateInstance, driven through IDispatch and the vtable.
#include "messages/TExecutionReportMessage.h"
#include "messages/TMDBaseMessage.h"
#include "messages/TradeNote/TradeNoteIds.h"
#include "messages/TradeNote/TradeNote_tlb.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComRegistry.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ComString.h"
#include "platform/core/CodePage.h"
#include "platform/tests/DefinedSymbols.h"
#include "platform/tests/TempRegistry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace platform;
using namespace TradeNote_tlb;

namespace {

// Loads the shared library under test and looks up its COM entry points by name, the way a COM
// runtime would. When the load fails, the constructor returns early and all five pointers stay
// null, so handle has to be checked before any of the functions is called; SetUp does that. The
// library is not closed again, so later fixtures in the same process get the same loaded module
// with its state.
struct Library {
  Library() {
    // RTLD_NOW resolves all symbols at load time, so a missing dependency shows up here and not in
    // the middle of a test. RTLD_LOCAL keeps the exports out of the global symbol scope, which
    // matters because one test loads a second copy of the library with the same entry point names.
    handle = ::dlopen(TRADENOTE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    // dlsym returns an untyped address, so each entry point is cast to its signature here. A name
    // that is not exported gives null.
    reg = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
    unreg = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllUnregisterServer"));
    canUnload = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllCanUnloadNow"));
    getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
  }
  void* handle = nullptr;
  HRESULT (*reg)() = nullptr;
  HRESULT (*unreg)() = nullptr;
  HRESULT (*canUnload)() = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
};

// A registered TradeNote in a registry of its own.
class TradeNoteTest : public ::testing::Test {
 protected:
  // Runs before each test body, and a failed ASSERT here keeps that body from running. On return
  // the process code page is 950 and all classes are registered in the temporary registry, which
  // is the state the tests start from.
  void SetUp() override {
    // Text crosses from UTF-16 BSTRs to narrow strings through the process code page. The byte
    // sequences expected in StringConversionEdges hold for 950 and would differ under another
    // page.
    ASSERT_TRUE(SetACP(950));
    // Must come before the call through lib.reg, which is null when the load failed. The Library
    // constructor makes no further dl call after a failed dlopen, so dlerror still holds the
    // reason.
    ASSERT_NE(lib.handle, nullptr) << ::dlerror();
    ASSERT_EQ(lib.reg(), S_OK);
  }

  // Exactly as Kestrin and script clients do: ProgID to CLSID, then CoCreateInstance.
  template <class I>
  ComPtr<I> Create(const char16_t* progId) {
    // The checks in this helper are EXPECTs, because ASSERT needs a function returning void. A
    // failure is therefore recorded, but the caller still gets the pointer back, possibly null,
    // and has to test it before use where a crash would hide the message.
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    ComPtr<I> obj;
    // Asks for the caller's interface directly, so one helper serves both IDispatch clients and
    // vtable clients.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, I::iid, obj.AsOut());
    // The second attempt names the in-process and local server contexts explicitly, for a runtime
    // that rejects the CLSCTX_SERVER value as a whole. Only E_INVALIDARG leads to it; any other
    // error goes straight to the check below, so a real creation failure is not masked by a retry.
    if (hr == E_INVALIDARG) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, I::iid, obj.AsOut());
    EXPECT_EQ(hr, S_OK);
    return obj;
  }

  // Declaration order matters: members are built top to bottom and destroyed in reverse, so the
  // temporary registry exists before the library is loaded and outlives the Library member.
  TempRegistry registry;
  Library lib;
};

// Resolves one member name to its dispid, which Put and Get need for Invoke. A failed lookup is
// recorded as a test failure but does not stop the caller.
DISPID IdOf(IDispatch* d, const char16_t* name) {
  // GetIDsOfNames takes an array of non-const strings, hence the cast; the names serve as input
  // only.
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  // Preset so that a failed lookup that leaves id untouched yields DISPID_UNKNOWN, which is -1 and
  // matches none of the positive dispids in the tables below.
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << "no member named this";
  return id;
}

// An owned VARIANT argument for Put. The constructor chosen decides the variant type, so callers
// write LONG{5} or 2.25 to state exactly what the server receives. The text form owns its BSTR and
// the destructor frees it; an Arg must stay where it was made, because a member-wise copy would
// share that BSTR and free it twice.
struct Arg {
  VARIANT v;
  explicit Arg(const char16_t* s) {
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
  }
  explicit Arg(LONG n) {
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
  }
  explicit Arg(double d) {
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = d;
  }
  ~Arg() { VariantClear(&v); }
};

// Sets a property by name, as a script client does with an assignment. The HRESULT is returned
// instead of checked, so each caller decides whether the put has to succeed.
HRESULT Put(IDispatch* d, const char16_t* name, const Arg& value) {
  // A flat copy, because DISPPARAMS needs a non-const VARIANT. Any BSTR in it still belongs to
  // value, so the copy must not be cleared.
  VARIANT arg = value.v;
  // The IDispatch convention for a property put: the new value is a named argument whose dispid is
  // DISPID_PROPERTYPUT. That is why both the argument count and the named argument count below are
  // 1.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &put, 1, 1};
  return d->Invoke(IdOf(d, name), IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// Reads a property (or calls a method) with arguments in call order.
VARIANT Get(IDispatch* d, const char16_t* name, std::vector<VARIANT> args = {}) {
  // Invoke expects arguments last to first, so call order {a, b} becomes {b, a}. The copies are
  // flat: a BSTR passed in stays owned by the caller, who frees it after this returns.
  std::vector<VARIANT> rev(args.rbegin(), args.rend());
  DISPPARAMS params{rev.data(), nullptr, static_cast<UINT>(rev.size()), 0};
  VARIANT result;
  VariantInit(&result);
  // Passing both flags lets the same helper read a property such as Price and call a method such
  // as GetValue, as a late-bound client does when it cannot tell the two apart.
  EXPECT_EQ(d->Invoke(IdOf(d, name), IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &result, nullptr,
                      nullptr),
            S_OK);
  // The result passes to the caller. If it holds a BSTR, the caller has to clear it, as GetText
  // does; numbers and the VT_BYREF pointer of Instance need no clearing.
  return result;
}

// Reads text by name and copies it out before the variant is cleared. A result of another type is
// recorded as a failure and read as empty text, so the union is not misread as a string pointer. A
// null BSTR also comes back as empty, so this helper cannot tell the two apart.
std::u16string GetText(IDispatch* d, const char16_t* name, std::vector<VARIANT> args = {}) {
  VARIANT r = Get(d, name, std::move(args));
  EXPECT_TRUE(r.vt == VT_BSTR) << "vt " << r.vt;
  std::u16string s(BstrView(r.vt == VT_BSTR ? r.bstrVal : nullptr));
  VariantClear(&r);
  return s;
}

// Insists on VT_I4 without converting, so a property that starts to return another numeric type
// fails here even if its value is right. Enumeration properties are read with it too, since they
// arrive as VT_I4.
LONG GetLong(IDispatch* d, const char16_t* name) {
  VARIANT r = Get(d, name);
  EXPECT_EQ(r.vt, VT_I4);
  return r.lVal;
}

// The VT_R8 counterpart of GetLong. It is also used for StrikePrice of the market data classes,
// whose stored value is an integer but whose property type must still be double.
double GetDouble(IDispatch* d, const char16_t* name, std::vector<VARIANT> args = {}) {
  VARIANT r = Get(d, name, std::move(args));
  EXPECT_EQ(r.vt, VT_R8);
  return r.dblVal;
}

// Shorthand for an index or depth argument. An integer variant owns no memory, so nothing has to
// be cleared after the call.
VARIANT LongArg(LONG n) { return VariantOfI4(n); }

// A real BSTR for an argument: literals lack the length prefix.
struct Text16 {
  explicit Text16(const char16_t* s) : b(SysAllocString(s)) {}
  ~Text16() { SysFreeString(b); }
  // Lets a temporary be written directly as a call argument. It lives until the end of the full
  // expression, so the BSTR is freed only after the called method has returned.
  operator BSTR() const { return b; }
  BSTR b;
};

// Takes over a BSTR that a getter returned: copies the text, then frees the original, so the
// pointer is dead afterwards. Null becomes empty text, so tests that care about null compare the
// raw pointer before calling this.
std::u16string Take(BSTR b) {
  std::u16string s(BstrView(b));
  SysFreeString(b);
  return s;
}

// Calls a COM method by its position in the vtable instead of its name, as a client compiled
// against the type library does. The object's first word points to the table, and the interface
// pointer is passed as the leading argument. Slots count from 0, with 0 to 2 for IUnknown and 3 to
// 6 for IDispatch. The template arguments must match the real parameter types exactly, since the
// cast removes all checking.
template <class R, class... A>
R CallSlot(void* itf, int slot, A... args) {
  auto vtbl = *static_cast<void***>(itf);
  return reinterpret_cast<R (*)(void*, A...)>(vtbl[slot])(itf, args...);
}

// The order carries meaning. The first nine entries are the order family built on IBaseMessage,
// and the last six are the market data family built on IMDBaseMessage. Loops below test i < 9 to
// tell them apart, and one test pairs the entries with a parallel array of interface ids, so a new
// class has to go into the right group.
const char16_t* const kProgIds[] = {
    u"TradeNote.BaseMessage",           u"TradeNote.NewTradeNote",
    u"TradeNote.ReplaceTradeNote",      u"TradeNote.CancelTradeNote",
    u"TradeNote.QuoteMessage",          u"TradeNote.QuoteCancelMessage",
    u"TradeNote.QuoteRequestMessage",   u"TradeNote.ExecutionReportMessage",
    u"TradeNote.OrderStatusRequestMessage", u"TradeNote.MDBaseMessage",
    u"TradeNote.MarketDataMessage",     u"TradeNote.MDQuoteRequestMessage",
    u"TradeNote.NewsMessage",           u"TradeNote.SecurityDefinitionRequestMessage",
    u"TradeNote.SecurityDefinitionMessage"};

}  // namespace

// SetUp has already registered the library, so this test first reads back what was written and
// then unregisters. The same rows drive both halves, so each key checked as present is also
// checked as gone.
TEST_F(TradeNoteTest, RegistrationWritesEveryClassAndUnregistrationRemovesIt) {
  struct Row {
    const CLSID& clsid;
    const char* name;
  } rows[] = {{CLSID_BaseMessage, "BaseMessage"},
              {CLSID_NewTradeNote, "NewTradeNote"},
              {CLSID_ReplaceTradeNote, "ReplaceTradeNote"},
              {CLSID_CancelTradeNote, "CancelTradeNote"},
              {CLSID_QuoteMessage, "QuoteMessage"},
              {CLSID_QuoteCancelMessage, "QuoteCancelMessage"},
              {CLSID_QuoteRequestMessage, "QuoteRequestMessage"},
              {CLSID_ExecutionReportMessage, "ExecutionReportMessage"},
              {CLSID_OrderStatusRequestMessage, "OrderStatusRequestMessage"},
              {CLSID_MDBaseMessage, "MDBaseMessage"},
              {CLSID_MarketDataMessage, "MarketDataMessage"},
              {CLSID_MDQuoteRequestMessage, "MDQuoteRequestMessage"},
              {CLSID_NewsMessage, "NewsMessage"},
              {CLSID_SecurityDefinitionRequestMessage, "SecurityDefinitionRequestMessage"},
              {CLSID_SecurityDefinitionMessage, "SecurityDefinitionMessage"}};
  // The expected path is absolute with links resolved, because that is the form the server must
  // register whatever form TRADENOTE_LIBRARY has.
  const std::string path = std::filesystem::canonical(TRADENOTE_LIBRARY).string();
  const std::string libid = GuidToString(LIBID_TradeNote);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A class is found from two sides: CLSID\{guid} holds the server details and names the ProgID,
    // and the ProgID key points back to the CLSID. Both directions are checked, since
    // CLSIDFromProgID needs the second and CoCreateInstance the first.
    const std::string key = "CLSID\\" + GuidToString(r.clsid);
    const std::string progId = std::string("TradeNote.") + r.name;
    const std::string help = std::string(r.name) + " Object";
    EXPECT_EQ(ComRegistry::GetString(key), help);
    EXPECT_EQ(ComRegistry::GetString(key + "\\InprocServer32"), path);
    EXPECT_EQ(ComRegistry::GetString(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(ComRegistry::GetString(key + "\\ProgID"), progId);
    EXPECT_EQ(ComRegistry::GetString(key + "\\Version"), "1.0");
    EXPECT_EQ(ComRegistry::GetString(key + "\\Typelib"), libid);
    EXPECT_EQ(ComRegistry::GetString(progId), help);
    EXPECT_EQ(ComRegistry::GetString(progId + "\\CLSID"), GuidToString(r.clsid));
  }
  EXPECT_EQ(ComRegistry::GetString("TypeLib\\" + libid + "\\1.0"), "TradeNote Library");
  EXPECT_EQ(ComRegistry::GetString("TypeLib\\" + libid + "\\1.0\\409\\win32"), path);
  // One interface stands as a sample for the entries that go with the type library.
  EXPECT_EQ(ComRegistry::GetString("Interface\\" + GuidToString(IID_INewTradeNote)), "INewTradeNote");

  ASSERT_EQ(lib.unreg(), S_OK);
  for (const Row& r : rows) {
    EXPECT_FALSE(ComRegistry::KeyExists("CLSID\\" + GuidToString(r.clsid))) << r.name;
    EXPECT_FALSE(ComRegistry::KeyExists(std::string("TradeNote.") + r.name)) << r.name;
  }
  EXPECT_TRUE(ComRegistry::KeyExists("TypeLib\\" + libid));  // the type library stays
  CLSID clsid{};
  // With the ProgID key removed, the lookup by name has to fail as for a class that was not
  // registered at all, not return a leftover CLSID.
  EXPECT_EQ(CLSIDFromProgID(u"TradeNote.NewTradeNote", &clsid), CO_E_CLASSSTRING);
}

// SetUp registered successfully, and then the registry location is moved to an impossible path.
// The second registration has to notice the failed write and return SELFREG_E_CLASS rather than
// S_OK. The variable is put back at the end, so whatever runs afterwards works on the fixture's
// folder again.
TEST_F(TradeNoteTest, RegistrationReportsAFailedWrite) {
  // A registry folder that cannot exist: its parent is a plain file.
  const std::string file = registry.dir + "/plain";
  { std::ofstream(file) << "x"; }
  ::setenv("QX_REGISTRY_DIR", (file + "/sub").c_str(), 1);
  EXPECT_EQ(lib.reg(), SELFREG_E_CLASS);
  ::setenv("QX_REGISTRY_DIR", registry.dir.c_str(), 1);
}

TEST_F(TradeNoteTest, APathWithABlankIsRegisteredAsItIs) {
  // Linux has no short form of a path: the path is written unchanged.
  const std::filesystem::path folder = std::filesystem::path(registry.dir) / "with blank";
  std::filesystem::create_directory(folder);
  const std::filesystem::path copy = folder / "libTradeNote.so";
  // A copy in another folder is a different file to the loader, so dlopen maps it as a second
  // module with its own path instead of returning the one the fixture holds.
  std::filesystem::copy_file(TRADENOTE_LIBRARY, copy);
  void* handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
  // This overwrites the values that SetUp wrote under the same CLSIDs. Finding the copy's path in
  // InprocServer32 afterwards shows that the server registers the file it was loaded from.
  ASSERT_EQ(reg(), S_OK);
  EXPECT_EQ(ComRegistry::GetString("CLSID\\" + GuidToString(CLSID_NewTradeNote) + "\\InprocServer32"),
            std::filesystem::canonical(copy).string());
}

TEST_F(TradeNoteTest, EveryClassIsCreatableByProgIdAndAnswersItsInterface) {
  // Parallel to kProgIds: entry i is the interface that the class in kProgIds[i] must answer. Both
  // lists have fifteen entries in the same order.
  const IID* iids[] = {&IID_IBaseMessage,        &IID_INewTradeNote,          &IID_IReplaceTradeNote,
                       &IID_ICancelTradeNote,    &IID_IQuoteMessage,          &IID_IQuoteCancelMessage,
                       &IID_IQuoteRequestMessage, &IID_IExecutionReportMessage, &IID_IOrderStatusRequestMessage,
                       &IID_IMDBaseMessage,      &IID_IMarketDataMessage,     &IID_IMDQuoteRequestMessage,
                       &IID_INewsMessage,        &IID_ISecurityDefinitionRequestMessage,
                       &IID_ISecurityDefinitionMessage};
  for (size_t i = 0; i < std::size(kProgIds); ++i) {
    SCOPED_TRACE(Utf8FromUtf16(kProgIds[i]));
    auto obj = Create<IDispatch>(kProgIds[i]);
    ASSERT_TRUE(obj);
    ComPtr<IUnknown> itf;
    EXPECT_EQ(obj->QueryInterface(*iids[i], itf.AsOut()), S_OK);
    // Index 0 to 8 is the order family. NewTradeNote at 1, for example, must answer IBaseMessage
    // and refuse IMDBaseMessage, while MarketDataMessage at 10 must do the reverse. The property
    // test below relies on this split to choose the right cast for Instance.
    const bool orderFamily = i < 9;
    ComPtr<IUnknown> base;
    EXPECT_EQ(obj->QueryInterface(orderFamily ? IID_IBaseMessage : IID_IMDBaseMessage, base.AsOut()), S_OK);
    EXPECT_EQ(obj->QueryInterface(orderFamily ? IID_IMDBaseMessage : IID_IBaseMessage, base.AsOut()), E_NOINTERFACE);
  }
}

// DllCanUnloadNow depends on a count for the whole module, not on one object. The module is shared
// by the tests in a process, so the first check also requires that earlier tests released what
// they created.
TEST_F(TradeNoteTest, CanUnloadOnlyWithoutObjectsAndLocks) {
  EXPECT_EQ(lib.canUnload(), S_OK);
  auto note = Create<INewTradeNote>(u"TradeNote.NewTradeNote");
  auto report = Create<IExecutionReportMessage>(u"TradeNote.ExecutionReportMessage");
  EXPECT_EQ(lib.canUnload(), S_FALSE);
  note.Reset();
  // One of two objects is gone and the answer must still be S_FALSE, which tells a real count from
  // a simple flag.
  EXPECT_EQ(lib.canUnload(), S_FALSE);
  report.Reset();
  EXPECT_EQ(lib.canUnload(), S_OK);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(lib.getClassObject(CLSID_NewsMessage, IID_IClassFactory, factory.AsOut()), S_OK);
  // LockServer is the other way to keep the module loaded, without any message object alive.
  factory->LockServer(TRUE);
  EXPECT_EQ(lib.canUnload(), S_FALSE);
  factory->LockServer(FALSE);
  // The factory pointer is still held here, yet the answer is S_OK: a reference to the class
  // factory alone does not keep the module loaded, so a client that depends on it has to take a
  // lock.
  EXPECT_EQ(lib.canUnload(), S_OK);
  void* p = nullptr;
  // An interface id in place of a class id is a well-formed GUID that names no class, so the
  // request must be refused.
  EXPECT_EQ(lib.getClassObject(IID_INewsMessage, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
}

// Sets and reads one object first by name and then through its vtable interface, and once more in
// the opposite direction. Both routes must act on the same stored values.
TEST_F(TradeNoteTest, AClientKnowingOnlyNamesDrivesNewTradeNote) {
  auto disp = Create<IDispatch>(u"TradeNote.NewTradeNote");
  ASSERT_TRUE(disp);
  IDispatch* d = disp.Get();
  EXPECT_EQ(Put(d, u"Symbol", Arg(u"TXFA9")), S_OK);
  // The name is in lower case on purpose, and SYMBOL further down in upper case: name lookup has
  // to ignore case, as script languages expect.
  EXPECT_EQ(Put(d, u"orderqty", Arg(LONG{5})), S_OK);
  EXPECT_EQ(Put(d, u"Price", Arg(u"101.5")), S_OK);  // text coerced to double
  // Automation has no separate enumeration type, so enumeration values travel as VT_I4 in both
  // directions.
  EXPECT_EQ(Put(d, u"Side", Arg(LONG{sSell})), S_OK);
  EXPECT_EQ(Put(d, u"TimeInForce", Arg(LONG{tifDMXQ})), S_OK);
  EXPECT_EQ(Put(d, u"Account", Arg(u"1234567")), S_OK);
  EXPECT_EQ(Put(d, u"Data", Arg(u"note")), S_OK);

  EXPECT_EQ(GetText(d, u"SYMBOL"), u"TXFA9");
  EXPECT_EQ(GetLong(d, u"OrderQty"), 5);
  EXPECT_EQ(GetDouble(d, u"Price"), 101.5);
  EXPECT_EQ(GetLong(d, u"TimeInForce"), 8);
  EXPECT_EQ(GetLong(d, u"MessageType"), mtNew);

  // The same values through the vtable.
  ComPtr<INewTradeNote> note;
  // Queries the same object for its typed interface, so no second message is created and the
  // values set above have to be visible through it.
  ASSERT_EQ(disp.As(note), S_OK);
  BSTR b = nullptr;
  ASSERT_EQ(note->get_Symbol(&b), S_OK);
  EXPECT_EQ(Take(b), u"TXFA9");
  int32_t qty = 0;
  note->get_OrderQty(&qty);
  EXPECT_EQ(qty, 5);
  SideEnum side = sNone;
  note->get_Side(&side);
  EXPECT_EQ(side, sSell);
  ASSERT_EQ(note->GetValue(Text16(u"DATA"), &b), S_OK);  // Data has no getter
  EXPECT_EQ(Take(b), u"note");

  // And the other way round: set through the vtable, read by name.
  BSTR acct = SysAllocString(u"7654321");
  // The BSTR is freed right after the put and the value is read back later, so the setter has to
  // keep a copy of the text and not the pointer.
  note->put_Account(acct);
  SysFreeString(acct);
  note->put_StopPx(99.5);
  EXPECT_EQ(GetText(d, u"Account"), u"7654321");
  EXPECT_EQ(GetDouble(d, u"StopPx"), 99.5);
  EXPECT_EQ(GetDouble(d, u"Price"), 101.5);  // separate values
}

// Guards the binary layout that compiled clients depend on: first the dispids that break the
// running order, then methods called by raw vtable slot. Moving a member in the interface would
// still compile and would still work by name, but it would fail here.
TEST_F(TradeNoteTest, OddDispidsAndSlotOrders) {
  auto newNote = Create<IDispatch>(u"TradeNote.NewTradeNote");
  auto replace = Create<IDispatch>(u"TradeNote.ReplaceTradeNote");
  auto cancel = Create<IDispatch>(u"TradeNote.CancelTradeNote");
  auto report = Create<IDispatch>(u"TradeNote.ExecutionReportMessage");
  // The same name can carry a different number in each class: Price is 27 in NewTradeNote, 30 in
  // ReplaceTradeNote and 9 in CancelTradeNote. A dispid therefore has to be looked up per class
  // and not reused between them.
  struct Id {
    IDispatch* d;
    const char16_t* name;
    DISPID id;
  } ids[] = {{newNote.Get(), u"OrderID", 309},       {newNote.Get(), u"PositionEffect", 9},
             {newNote.Get(), u"Price", 27},          {newNote.Get(), u"TradingSessionID", 301},
             {newNote.Get(), u"TSETradeKind", 302},  {replace.Get(), u"OrderID", 22},
             {replace.Get(), u"Price", 30},          {replace.Get(), u"PositionEffect", 28},
             {replace.Get(), u"TSETradeKind", 301},  {replace.Get(), u"TradingSessionID", 305},
             {cancel.Get(), u"Price", 9},            {cancel.Get(), u"CancelNID", 10},
             {report.Get(), u"src", 44},             {report.Get(), u"ReportSeq", 310},
             {report.Get(), u"Instance", 1},         {report.Get(), u"GetValue", 202}};
  for (const Id& i : ids) EXPECT_EQ(IdOf(i.d, i.name), i.id) << Utf8FromUtf16(i.name);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"OrigClOrdID")};
  DISPID id = 0;
  EXPECT_EQ(newNote->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);  // only replace and cancel

  // Slots by number reach the stated members.
  ComPtr<INewTradeNote> n;
  ASSERT_EQ(newNote.As(n), S_OK);
  // The slots are counted in the INewTradeNote table, so the raw pointer has to come from that
  // interface and not from another one of the same object.
  void* itf = n.Get();
  BSTR sym = SysAllocString(u"TXF");
  // The extra parentheses around each CallSlot are needed: without them the preprocessor would
  // take the comma between the template arguments as a separator of macro arguments. Symbol's
  // getter and setter are neighbours, 14 and 15, and the same get-then-put order holds for NID at
  // 20 and 21.
  ASSERT_EQ((CallSlot<HRESULT, BSTR>(itf, 15, sym)), S_OK);  // put_Symbol
  SysFreeString(sym);
  BSTR out = nullptr;
  ASSERT_EQ((CallSlot<HRESULT, BSTR*>(itf, 14, &out)), S_OK);  // get_Symbol
  EXPECT_EQ(Take(out), u"TXF");
  ASSERT_EQ((CallSlot<HRESULT, int32_t>(itf, 21, 77)), S_OK);  // put_NID
  int32_t nid = 0;
  ASSERT_EQ((CallSlot<HRESULT, int32_t*>(itf, 20, &nid)), S_OK);  // get_NID
  EXPECT_EQ(nid, 77);
  // IUnknown and IDispatch fill slots 0 to 6, so the sum is 7 + 17 + 35 = 59. OrderID was not set
  // on this object, so its default text comes back.
  ASSERT_EQ((CallSlot<HRESULT, BSTR*>(itf, 59, &out)), S_OK);  // get_OrderID, after the 17 base and 35 class slots
  EXPECT_EQ(Take(out), u"00000");
  // PositionEffect has dispid 9 but sits after StrikePrice in the table: nine read-write members
  // before it take 18 slots from 24 on, so its getter is 42 and its setter 43. The dispid says
  // nothing about the slot.
  ASSERT_EQ((CallSlot<HRESULT, int32_t>(itf, 43, peClose)), S_OK);  // put_PositionEffect
  int32_t pe = 0;
  n->get_PositionEffect(reinterpret_cast<PositionEffectEnum*>(&pe));
  EXPECT_EQ(pe, peClose);
  int32_t pb = 0;
  // OrderID takes 59 and 60 and AccountFlag 61 and 62, which puts PriceBase at 63. Its unset value
  // is 1, not 0.
  ASSERT_EQ((CallSlot<HRESULT, int32_t*>(itf, 63, &pb)), S_OK);  // get_PriceBase
  EXPECT_EQ(pb, 1);

  ComPtr<ICancelTradeNote> c;
  ASSERT_EQ(cancel.As(c), S_OK);
  int32_t cnid = 0;
  // Nine read-write members come before it, starting at slot 24, so the getter lands on 24 + 18 =
  // 42. Unset, it reads -1, which keeps a missing number apart from a real 0.
  ASSERT_EQ((CallSlot<HRESULT, int32_t*>(c.Get(), 42, &cnid)), S_OK);  // get_CancelNID
  EXPECT_EQ(cnid, -1);
  ASSERT_EQ((CallSlot<HRESULT, double>(c.Get(), 41, 12.5)), S_OK);  // put_Price
  EXPECT_EQ(GetDouble(cancel.Get(), u"Price"), 12.5);

  ComPtr<IExecutionReportMessage> r;
  ASSERT_EQ(report.As(r), S_OK);
  // Twenty-two members with two slots each run from 24 to 67, then ten read-only members from
  // ConnectionID to LegPrice2 take one slot each, 68 to 77. TransactTime follows at 78.
  ASSERT_EQ((CallSlot<HRESULT, BSTR*>(r.Get(), 78, &out)), S_OK);  // get_TransactTime
  EXPECT_EQ(Take(out), u"00000000");

  auto news = Create<INewsMessage>(u"TradeNote.NewsMessage");
  int32_t count = 0;
  // The market data family has two base slots, Instance and Market, so its own members start at 9.
  // ID, Headline and Text take two slots each, 9 to 14, which leaves 15 for MsgCount.
  ASSERT_EQ((CallSlot<HRESULT, int32_t*>(news.Get(), 15, &count)), S_OK);  // get_MsgCount
  EXPECT_EQ(count, 1);
  auto md = Create<IMarketDataMessage>(u"TradeNote.MarketDataMessage");
  // Preset to a value that the getter must overwrite, so the 0.0 below is known to come from the
  // call.
  double bid = -1;
  ASSERT_EQ((CallSlot<HRESULT, int32_t, double*>(md.Get(), 9, 1, &bid)), S_OK);  // get_BidPrice(1)
  EXPECT_EQ(bid, 0.0);
}

// Instance hands out the address of the message object inside the COM object. In-process code uses
// it to bypass COM, so the tests check identity, sharing in both directions, and that clearing the
// variant leaves the message alive.
TEST_F(TradeNoteTest, InstanceIsTheEmbeddedMessageAndSurvivesVariantClear) {
  auto a = Create<INewTradeNote>(u"TradeNote.NewTradeNote");
  auto b = Create<INewTradeNote>(u"TradeNote.NewTradeNote");
  VARIANT v1, v2, v3;
  ASSERT_EQ(a->get_Instance(&v1), S_OK);
  ASSERT_EQ(a->get_Instance(&v2), S_OK);
  ASSERT_EQ(b->get_Instance(&v3), S_OK);
  // Plain VT_BYREF with no base type marks a raw pointer. VariantClear does not free what a
  // by-reference variant points to, so clearing v1 leaves the message that v2 also points to
  // intact, and v2 is used for the rest of the test.
  EXPECT_EQ(v1.vt, VT_BYREF);
  EXPECT_NE(v1.byref, nullptr);
  EXPECT_EQ(v1.byref, v2.byref);
  EXPECT_NE(v1.byref, v3.byref);
  EXPECT_EQ(VariantClear(&v1), S_OK);
  EXPECT_EQ(VariantClear(&v3), S_OK);

  // The pointer is the message, readable and writable directly, as Kestrin does.
  auto* message = static_cast<TBaseMessage*>(v2.byref);
  message->SetSymbol("MXF");
  message->SetNID(20617);
  BSTR sym = nullptr;
  // The symbol was written through the C++ pointer in narrow text and comes back through COM as a
  // BSTR, so there is one store and no cached copy in the COM object.
  a->get_Symbol(&sym);
  EXPECT_EQ(Take(sym), u"MXF");
  int32_t nid = 0;
  a->get_NID(&nid);
  EXPECT_EQ(nid, 20617);
  EXPECT_EQ(message->GetMessageType(), 1);

  // Through IDispatch it is VT_BYREF as well.
  ComPtr<IDispatch> d;
  ASSERT_EQ(a.As(d), S_OK);
  VARIANT r = Get(d.Get(), u"Instance");
  EXPECT_EQ(r.vt, VT_BYREF);
  EXPECT_EQ(r.byref, v2.byref);

  // A report object shows a tree attached through Instance.
  auto report = Create<IExecutionReportMessage>(u"TradeNote.ExecutionReportMessage");
  VARIANT ri;
  report->get_Instance(&ri);
  // A cast from void* makes no pointer adjustment, so the type named here must be the one that was
  // stored: TBaseMessage for the order family and TMDBaseMessage for the market data family.
  auto* rm = static_cast<TBaseMessage*>(ri.byref);
  UFC::MTree tree;
  tree.AddInt(UFC::AnsiString("NID"), 20617);
  // The new node is handed over to the tree and is not deleted here.
  tree.Add(new UFC::MNode(UFC::AnsiString("60"), "093015123"));
  // From here on the report's getters read the caller's tree instead of the message's own one. The
  // tree is passed by address, so it has to stay alive while it is attached.
  rm->SetTree(&tree);
  int32_t conn = 0;
  report->get_ConnectionID(&conn);
  // The attached tree holds just NID and tag 60, so this number is obtained from NID: 20617 gives
  // 17.
  EXPECT_EQ(conn, 17);
  BSTR tt = nullptr;
  report->get_TransactTime(&tt);
  EXPECT_EQ(Take(tt), u"09301512");
  MessageTypeEnum mt{};
  report->get_MessageType(&mt);
  EXPECT_EQ(mt, 0);  // the stored 8 stays in the own tree
  // Detaches the local tree. The message type reads 8 again, which shows that attaching had only
  // hidden the message's own values and not replaced them.
  rm->RestoreOwnTree();
  report->get_MessageType(&mt);
  EXPECT_EQ(mt, 8);

  auto mdObj = Create<IMDBaseMessage>(u"TradeNote.MDBaseMessage");
  VARIANT mi;
  mdObj->get_Instance(&mi);
  EXPECT_EQ(mi.vt, VT_BYREF);
  // Market is text under the tag Market in this family, while the order family keeps an integer of
  // that name under tag 167, so the two cannot be handled alike.
  static_cast<TMDBaseMessage*>(mi.byref)->SetString("Market", "TW.Dunmar.FUT");
  BSTR market = nullptr;
  mdObj->get_Market(&market);
  EXPECT_EQ(Take(market), u"TW.Dunmar.FUT");
}

// Covers what a getter returns when its tag is unset, what happens when a tag holds the wrong kind
// of value, and how empty text differs from unset. Most later checks depend on the writes just
// before them, so their order matters.
TEST_F(TradeNoteTest, DefaultsAndTypeRules) {
  auto note = Create<IDispatch>(u"TradeNote.NewTradeNote");
  IDispatch* d = note.Get();
  // Text defaults are not uniformly empty. Some are blanks of a fixed width, seven for Account and
  // AE and five for Symbol, and some are zeros or a code, so the exact length is part of the
  // expectation.
  struct Text {
    const char16_t* name;
    const char16_t* value;
  } texts[] = {{u"OrderID", u"00000"},    {u"AccountFlag", u" "},      {u"TSETradeKind", u"2"},
               {u"TSEObjectBroker", u"0000"}, {u"TSEExchangeCode", u"0"}, {u"TSEOrderType", u"0"},
               {u"ExchangeCode", u"0"},   {u"MaturityMonthYear", u""}, {u"BrokerID", u""},
               {u"Account", u"       "},  {u"AE", u"       "},         {u"Symbol", u"     "},
               {u"ClOrdID", u""}};
  for (const Text& t : texts) EXPECT_EQ(GetText(d, t.name), t.value) << Utf8FromUtf16(t.name);
  for (const char16_t* name : {u"OrderType", u"Side", u"TimeInForce", u"EventType", u"OrderQty",
                               u"TradingSessionID", u"TSEStockSeqNo", u"NID", u"Market"})
    EXPECT_EQ(GetLong(d, name), 0) << Utf8FromUtf16(name);
  EXPECT_EQ(GetLong(d, u"PriceBase"), 1);
  EXPECT_EQ(GetDouble(d, u"StrikePrice"), 0.0);

  // GetValue reads text only; SetValue always stores text.
  Put(d, u"Symbol", Arg(u"TXF"));
  Put(d, u"OrderQty", Arg(LONG{3}));
  // Built by hand because Get takes raw variants and does not own them. The BSTR must stay valid
  // during the call and is cleared right after it.
  VARIANT tag55;
  VariantInit(&tag55);
  tag55.vt = VT_BSTR;
  tag55.bstrVal = SysAllocString(u"55");
  EXPECT_EQ(GetText(d, u"GetValue", {tag55}), u"TXF");
  VariantClear(&tag55);
  ComPtr<INewTradeNote> n;
  ASSERT_EQ(note.As(n), S_OK);
  // An arbitrary non-null value, so the null found below proves that GetValue wrote to the
  // pointer. It is not read as a string.
  BSTR out = reinterpret_cast<BSTR>(1);
  ASSERT_EQ(n->GetValue(Text16(u"38"), &out), S_OK);
  EXPECT_EQ(out, nullptr);  // the tag holds an integer
  // The text "7" is stored under a tag whose property reads an integer. The getter does not
  // convert it and falls back to its default 0, while GetValue finds the text.
  ASSERT_EQ(n->SetValue(Text16(u"NID"), Text16(u"7")), S_OK);
  EXPECT_EQ(GetLong(d, u"NID"), 0);
  ASSERT_EQ(n->GetValue(Text16(u"NID"), &out), S_OK);
  EXPECT_EQ(Take(out), u"7");
  // Tag 38 held the integer 3 from the put above. SetValue replaces it with text, so OrderQty now
  // reads 0: neither the old 3 nor the new 5.
  ASSERT_EQ(n->SetValue(Text16(u"38"), Text16(u"5")), S_OK);
  EXPECT_EQ(GetLong(d, u"OrderQty"), 0);

  // An empty text is stored and read back instead of the default.
  Put(d, u"Account", Arg(u""));
  // The unset default would be seven blanks, so this tells a stored empty text from a missing one.
  // TSETradeKind below is the same case with a null BSTR, where the default would be "2".
  EXPECT_EQ(GetText(d, u"Account"), u"");
  ASSERT_EQ(n->put_TSETradeKind(nullptr), S_OK);  // a null BSTR is the empty text
  EXPECT_EQ(GetText(d, u"TSETradeKind"), u"");
  // Values outside an enumeration are kept.
  ASSERT_EQ(n->put_OrderType(static_cast<OrderTypeEnum>(7)), S_OK);
  // 7 is passed through a cast and comes back unchanged, so the setter neither rejects nor clamps
  // enumeration values.
  EXPECT_EQ(GetLong(d, u"OrderType"), 7);

  auto base = Create<IDispatch>(u"TradeNote.BaseMessage");
  EXPECT_EQ(GetLong(base.Get(), u"MessageType"), 0);
  auto report = Create<IDispatch>(u"TradeNote.ExecutionReportMessage");
  EXPECT_EQ(GetLong(report.Get(), u"MessageType"), 8);
  EXPECT_EQ(GetText(report.Get(), u"TransactTime"), u"00000000");
  EXPECT_EQ(GetLong(report.Get(), u"PriceBase"), 1);
  // These numbers are set by the class itself, since nothing is stored here before reading.
  // BaseMessage is checked above as 0 and ExecutionReportMessage as 8.
  const struct {
    const char16_t* progId;
    LONG type;
  } types[] = {{u"TradeNote.ReplaceTradeNote", 3},    {u"TradeNote.CancelTradeNote", 2},
               {u"TradeNote.QuoteMessage", 4},         {u"TradeNote.QuoteCancelMessage", 5},
               {u"TradeNote.QuoteRequestMessage", 6},  {u"TradeNote.OrderStatusRequestMessage", 7}};
  for (auto& t : types) {
    auto obj = Create<IDispatch>(t.progId);
    EXPECT_EQ(GetLong(obj.Get(), u"MessageType"), t.type) << Utf8FromUtf16(t.progId);
  }
  auto quote = Create<IDispatch>(u"TradeNote.QuoteMessage");
  // The default for QuoteID belongs to the class, not to the tag: QuoteMessage reads five zeros
  // and QuoteCancelMessage reads empty text, though both keep it under tag 117.
  EXPECT_EQ(GetText(quote.Get(), u"QuoteID"), u"00000");
  auto quoteCancel = Create<IDispatch>(u"TradeNote.QuoteCancelMessage");
  EXPECT_EQ(GetText(quoteCancel.Get(), u"QuoteID"), u"");
  auto md = Create<IDispatch>(u"TradeNote.MDBaseMessage");
  EXPECT_EQ(GetText(md.Get(), u"Market"), u"");
  auto news = Create<IDispatch>(u"TradeNote.NewsMessage");
  EXPECT_EQ(GetLong(news.Get(), u"MsgNum"), 1);
  Put(news.Get(), u"Headline", Arg(u"Market opens"));
  EXPECT_EQ(GetText(news.Get(), u"Headline"), u"Market opens");
}

// Each case writes a BSTR through the COM setter and looks at the stored bytes through the message
// pointer, so an error on the way in is not cancelled out by the opposite error on the way back.
TEST_F(TradeNoteTest, StringConversionEdges) {
  auto note = Create<INewTradeNote>(u"TradeNote.NewTradeNote");
  VARIANT inst;
  note->get_Instance(&inst);
  auto* message = static_cast<TBaseMessage*>(inst.byref);

  // Embedded NUL: the text ends at the first one.
  const OLECHAR withNul[] = {u'A', u'B', 0, u'C', u'D'};
  // SysAllocStringLen keeps all five characters and records that length, whereas SysAllocString
  // would already stop at the NUL and leave nothing to test.
  BSTR s = SysAllocStringLen(withNul, 5);
  note->put_Symbol(s);
  SysFreeString(s);
  EXPECT_STREQ(message->GetSymbol(), "AB");

  // Chinese text round-trips through code page 950 (Big5 bytes inside).
  BSTR chinese = SysAllocString(u"台指期貨");
  note->put_Account(chinese);
  SysFreeString(chinese);
  // Four characters become eight bytes, two each. The second bytes 0x78 and 0x66 are also the
  // ASCII letters x and f, so code that walks this text byte by byte would mistake half a
  // character for a letter.
  EXPECT_STREQ(message->GetAccount(), "\xA5\x78\xAB\xFC\xB4\xC1\xB3\x66");
  BSTR back = nullptr;
  note->get_Account(&back);
  EXPECT_EQ(Take(back), u"台指期貨");

  // A character that code page 950 lacks becomes its default character.
  BSTR hangul = SysAllocString(u"A\uD55CB");
  // The escape takes exactly four hex digits, so D55C is the character and the B after it is a
  // letter of its own. One character with no mapping becomes one question mark.
  note->put_AE(hangul);
  SysFreeString(hangul);
  EXPECT_STREQ(message->GetAE(), "A?B");

  // Empty text in, empty (null) BSTR out.
  BSTR empty = SysAllocString(u"");
  note->put_ClOrdID(empty);
  SysFreeString(empty);
  EXPECT_STREQ(message->GetClOrdID(), "");
  // Starts as a non-null dummy, so the null below is known to come from the getter. The raw
  // pointer is compared because Take would turn null and empty into the same result.
  BSTR out = reinterpret_cast<BSTR>(1);
  note->get_ClOrdID(&out);
  EXPECT_EQ(out, nullptr);
}

// A null result pointer must be refused with E_POINTER rather than written through. Text, integer,
// variant and indexed getters are each tried once.
TEST_F(TradeNoteTest, NullResultPointersAndAggregation) {
  auto note = Create<INewTradeNote>(u"TradeNote.NewTradeNote");
  EXPECT_EQ(note->get_Symbol(nullptr), E_POINTER);
  EXPECT_EQ(note->get_OrderQty(nullptr), E_POINTER);
  EXPECT_EQ(note->get_Instance(nullptr), E_POINTER);
  auto md = Create<IMarketDataMessage>(u"TradeNote.MarketDataMessage");
  EXPECT_EQ(md->get_BidPrice(1, nullptr), E_POINTER);

  ComPtr<IUnknown> outer;
  ASSERT_EQ(note.As(outer), S_OK);  // any object will do as the refused outer
  void* p = nullptr;
  // The outer object is valid, so the refusal can only concern aggregation itself. The result
  // pointer has to be null as well, since a COM caller may test it instead of the HRESULT.
  EXPECT_EQ(CoCreateInstance(CLSID_NewTradeNote, outer.Get(), CLSCTX_INPROC_SERVER, IID_INewTradeNote, &p),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
}

// Attaches trees filled by hand, as received data would be, and reads them through the COM
// properties. It covers indexed tags, a stored integer read as double, and who owns the returned
// text.
TEST_F(TradeNoteTest, MarketDataReadsAnAttachedTree) {
  auto md = Create<IDispatch>(u"TradeNote.MarketDataMessage");
  ComPtr<IMarketDataMessage> m;
  ASSERT_EQ(md.As(m), S_OK);
  VARIANT inst;
  m->get_Instance(&inst);
  UFC::MTree tree;
  // The depth is part of the tag: BidPrice(1) reads BidPx1. The tree has no entry for depth 0, so
  // BidPrice(0) below gives the default 0.0 and not an error.
  tree.Add(new UFC::MNode(UFC::AnsiString("BidPx1"), 123.5));
  // Stored as an integer on purpose. The property is a double and must read 7000.0, so this getter
  // converts, unlike the text and integer mismatch in DefaultsAndTypeRules.
  tree.AddInt(UFC::AnsiString("StrikePrice"), 7000);
  tree.AddInt(UFC::AnsiString("TradeSize"), -12);
  static_cast<TMDBaseMessage*>(inst.byref)->SetTree(&tree);
  EXPECT_EQ(GetDouble(md.Get(), u"BidPrice", {LongArg(1)}), 123.5);
  EXPECT_EQ(GetDouble(md.Get(), u"BidPrice", {LongArg(0)}), 0.0);
  EXPECT_EQ(GetDouble(md.Get(), u"StrikePrice"), 7000.0);
  EXPECT_EQ(GetLong(md.Get(), u"TradeSize"), -12);

  auto sd = Create<IDispatch>(u"TradeNote.SecurityDefinitionMessage");
  ComPtr<ISecurityDefinitionMessage> s;
  ASSERT_EQ(sd.As(s), S_OK);
  // The variant is reused without clearing, which is fine because a by-reference variant owns
  // nothing.
  s->get_Instance(&inst);
  UFC::MTree defs;
  defs.Add(new UFC::MNode(UFC::AnsiString("Symbol2"), "TXFA9"));
  defs.AddInt(UFC::AnsiString("StrikePrice1"), 7000);
  static_cast<TMDBaseMessage*>(inst.byref)->SetTree(&defs);
  BSTR sym = nullptr;
  // The tree is cleared between this call and the use of sym. If the getter returned memory that
  // belonged to the tree, the text would be gone by then.
  ASSERT_EQ(s->get_Symbol(2, &sym), S_OK);
  defs.Clear();  // the BSTR is the caller's own copy
  EXPECT_EQ(Take(sym), u"TXFA9");
  double strike = 0;
  // The Clear above removed this entry along with the symbol, so it is added again before the
  // strike price is read.
  defs.AddInt(UFC::AnsiString("StrikePrice1"), 7000);
  s->get_StrikePrice(1, &strike);
  EXPECT_EQ(strike, 7000.0);

  auto req = Create<ISecurityDefinitionRequestMessage>(u"TradeNote.SecurityDefinitionRequestMessage");
  ASSERT_EQ(req->put_RequestMarket(nullptr), S_OK);
  req->get_Instance(&inst);
  // RequestMarket has no getter, so the stored value is read through the message. The null BSTR
  // has to arrive as empty text.
  EXPECT_STREQ(static_cast<TMDBaseMessage*>(inst.byref)->GetString("RequestMarket"), "");
}

// Every class property from the published tables: the tag it reads and writes,
// the kind of value under that tag, and what it reads while the tag is unset.
// The order connection reads these tags directly through Instance, so a property
// kept under another tag or as another kind of value is invisible to it.
// Clients compiled against the type library call members by dispid, so each
// name must keep its published number (two swapped numbers would still look
// right to a client that asks by name).
TEST_F(TradeNoteTest, EveryMemberHasItsPublishedDispid) {
  struct Member {
    const char16_t* name;
    DISPID id;
  };
  // Lists just the members a class adds itself. The loop after the tables appends the shared base
  // members according to marketData, so a change to a base interface is made in one place.
  struct Class {
    const char16_t* progId;
    bool marketData;  // the market-data family's base members, else the order family's
    std::vector<Member> members;
  };
  std::vector<Class> classes = {
      {u"TradeNote.NewTradeNote", false,
       {{u"MaturityMonthYear", 21}, {u"OrderType", 22}, {u"Side", 23}, {u"TimeInForce", 24},
        {u"EventType", 25}, {u"OrderQty", 26}, {u"Price", 27}, {u"StopPx", 28}, {u"StrikePrice", 29},
        {u"PositionEffect", 9}, {u"TradingSessionID", 301}, {u"TSETradeKind", 302},
        {u"TSEObjectBroker", 303}, {u"TSEExchangeCode", 304}, {u"TSEOrderType", 305}, {u"Data", 306},
        {u"TSEStockSeqNo", 307}, {u"BrokerID", 308}, {u"OrderID", 309}, {u"AccountFlag", 310},
        {u"PriceBase", 311}, {u"ExchangeCode", 312}}},
      {u"TradeNote.ReplaceTradeNote", false,
       {{u"MaturityMonthYear", 21}, {u"OrderID", 22}, {u"OrigClOrdID", 23}, {u"OrderType", 24},
        {u"Side", 25}, {u"TimeInForce", 26}, {u"EventType", 27}, {u"PositionEffect", 28},
        {u"OrderQty", 29}, {u"Price", 30}, {u"StopPx", 31}, {u"StrikePrice", 32},
        {u"TSETradeKind", 301}, {u"TSEObjectBroker", 302}, {u"TSEExchangeCode", 303},
        {u"TSEOrderType", 304}, {u"TradingSessionID", 305}, {u"Data", 306}, {u"TSEStockSeqNo", 307},
        {u"BrokerID", 308}, {u"ExchangeCode", 309}}},
      {u"TradeNote.CancelTradeNote", false,
       {{u"MaturityMonthYear", 21}, {u"OrderID", 22}, {u"OrigClOrdID", 23}, {u"OrderType", 24},
        {u"Side", 25}, {u"TimeInForce", 26}, {u"EventType", 27}, {u"StrikePrice", 28}, {u"Price", 9},
        {u"CancelNID", 10}, {u"TSETradeKind", 301}, {u"TSEObjectBroker", 302},
        {u"TSEExchangeCode", 303}, {u"TSEOrderType", 304}, {u"TradingSessionID", 305}, {u"Data", 306},
        {u"TSEStockSeqNo", 307}, {u"BrokerID", 308}, {u"ExchangeCode", 309}}},
      {u"TradeNote.QuoteMessage", false,
       {{u"TimeInForce", 21}, {u"BidQty", 22}, {u"AskQty", 23}, {u"BidPrice", 24}, {u"AskPrice", 25},
        {u"Data", 301}, {u"QuoteID", 302}}},
      {u"TradeNote.QuoteCancelMessage", false,
       {{u"QuoteID", 21}, {u"BidPrice", 22}, {u"AskPrice", 23}, {u"Data", 301}}},
      {u"TradeNote.OrderStatusRequestMessage", false,
       {{u"OrderID", 301}, {u"Price", 302}, {u"Side", 303}, {u"Data", 304},
        {u"TradingSessionID", 305}, {u"TSEExchangeCode", 306}, {u"TSEKeep", 307},
        {u"TSEObjectBroker", 308}, {u"TSEOrderType", 309}, {u"TSEStockSeqNo", 310},
        {u"TSETradeKind", 311}, {u"BrokerID", 312}}},
      {u"TradeNote.ExecutionReportMessage", false,
       {{u"MaturityMonthYear", 21}, {u"OrderID", 22}, {u"OrigClOrdID", 23}, {u"ExecID", 24},
        {u"Text", 25}, {u"OrderType", 26}, {u"Side", 27}, {u"TimeInForce", 28}, {u"EventType", 29},
        {u"ExecTransType", 30}, {u"ExecType", 31}, {u"OrderStatus", 32},
        {u"ExecRestatementReason", 33}, {u"OrdRejReason", 34}, {u"CxlRejResponseTo", 35},
        {u"OrderQty", 36}, {u"CumQty", 37}, {u"LeavesQty", 38}, {u"Price", 39}, {u"LastPx", 40},
        {u"StopPx", 41}, {u"StrikePrice", 42}, {u"ConnectionID", 43}, {u"src", 44},
        {u"LegSymbol1", 45}, {u"LegSide1", 46}, {u"LegQty1", 47}, {u"LegPrice1", 48},
        {u"LegSymbol2", 49}, {u"LegSide2", 50}, {u"LegQty2", 51}, {u"LegPrice2", 52},
        {u"TransactTime", 53}, {u"TradingSessionID", 301}, {u"Data", 302}, {u"BrokerID", 303},
        {u"LINBRN", 304}, {u"PositionEffect", 305}, {u"BeforeQty", 306}, {u"LastQty", 307},
        {u"PriceBase", 308}, {u"ExchangeCode", 309}, {u"ReportSeq", 310}}},
      {u"TradeNote.MarketDataMessage", true,
       {{u"BidPrice", 301}, {u"BidSize", 302}, {u"OfferPrice", 303}, {u"OfferSize", 304},
        {u"TradePrice", 305}, {u"TradeSize", 306}, {u"OpeningPrice", 307}, {u"ClosingPrice", 308},
        {u"SettlementPrice", 309}, {u"TradingSessionHighPrice", 310},
        {u"TradingSessionLowPrice", 311}, {u"TradeVolume", 312}, {u"OpenInterest", 313},
        {u"Symbol", 314}, {u"Depth", 315}, {u"SecurityID", 316}, {u"MaturityDate", 317},
        {u"ReferencePrice", 318}, {u"RiseLimitPrice", 319}, {u"FallLimitPrice", 320},
        {u"StrikePrice", 321}}},
      {u"TradeNote.MDQuoteRequestMessage", true,
       {{u"Symbol", 301}, {u"SecurityID", 302}}},
      {u"TradeNote.NewsMessage", true,
       {{u"ID", 303}, {u"Headline", 301}, {u"Text", 302}, {u"MsgCount", 304}, {u"MsgNum", 305}}},
      {u"TradeNote.SecurityDefinitionRequestMessage", true,
       {{u"RequestMarket", 301}}},
      {u"TradeNote.SecurityDefinitionMessage", true,
       {{u"SecurityID", 301}, {u"SecurityIDCount", 302}, {u"Symbol", 303}, {u"MaturityDate", 304},
        {u"ReferencePrice", 305}, {u"RiseLimitPrice", 306}, {u"FallLimitPrice", 307},
        {u"StrikePrice", 308}}},
  };
  // The two families number their base members differently: 201 is SetValue in the order family
  // but Instance in the market data family. A dispid taken from one family would reach the wrong
  // member in the other.
  const std::vector<Member> orderBase = {{u"Instance", 1}, {u"Account", 2}, {u"AE", 3},       {u"ClOrdID", 4},
                                         {u"Symbol", 5},   {u"Market", 6},  {u"MessageType", 7}, {u"NID", 8},
                                         {u"SetValue", 201}, {u"GetValue", 202}};
  const std::vector<Member> marketDataBase = {{u"Instance", 201}, {u"Market", 202}};
  // These three classes add no members of their own, but they still have to answer to their base
  // members under the same numbers.
  classes.push_back({u"TradeNote.BaseMessage", false, {}});
  classes.push_back({u"TradeNote.QuoteRequestMessage", false, {}});
  classes.push_back({u"TradeNote.MDBaseMessage", true, {}});
  for (Class& c : classes) {
    const std::vector<Member>& base = c.marketData ? marketDataBase : orderBase;
    // The base members are appended to each class in place, which is why the loop takes a
    // non-const reference. This has to happen before the checks below.
    c.members.insert(c.members.end(), base.begin(), base.end());
  }
  // Twelve classes with members plus three without make fifteen. A class added to kProgIds but
  // left out of these tables stops the test here instead of going unchecked.
  ASSERT_EQ(classes.size(), std::size(kProgIds));
  for (const Class& c : classes) {
    auto obj = Create<IDispatch>(c.progId);
    ASSERT_TRUE(obj) << Utf8FromUtf16(c.progId);
    for (const Member& m : c.members) {
      EXPECT_EQ(IdOf(obj.Get(), m.name), m.id) << Utf8FromUtf16(c.progId) << "." << Utf8FromUtf16(m.name);
    }
  }
}

// TransactTime reads exactly eight characters: cut, or padded with "0".
TEST_F(TradeNoteTest, TransactTimeIsFittedToEightCharacters) {
  // A null stored value means the tag is not set at all, as distinct from the empty text in the
  // next case; both read as eight zeros. Padding goes on the right, so "1234" becomes 12340000,
  // and "093015123" loses its ninth character.
  const struct {
    const char* stored;
    const char16_t* reads;
  } cases[] = {{nullptr, u"00000000"},     {"", u"00000000"},         {"1234", u"12340000"},
               {"1234567", u"12345670"},   {"12345678", u"12345678"}, {"093015123", u"09301512"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(unset)");
    // A new object for each case, so that the unset case is really unset and no value is left over
    // from the case before.
    auto report = Create<IDispatch>(u"TradeNote.ExecutionReportMessage");
    VARIANT inst = Get(report.Get(), u"Instance");
    ASSERT_EQ(inst.vt, VT_BYREF);
    // Written through the message, under tag 60, because the stored text has to keep its odd
    // length; the fitting takes place on reading.
    if (c.stored) static_cast<TBaseMessage*>(inst.byref)->SetString("60", c.stored);
    EXPECT_EQ(GetText(report.Get(), u"TransactTime"), c.reads);
  }
}

TEST_F(TradeNoteTest, EveryPropertyKeepsItsTagKindAndUnsetValue) {
  // One row per class and property. The test reads the unset value, stores a value by the route
  // the row allows, checks the tag, and reads again.
  struct Property {
    const char16_t* progId;
    const char16_t* name;
    // kind is what the COM client sees and stored is what lies under the tag. They differ for
    // StrikePrice of the market data and security definition classes, which is a double property
    // over an integer tag.
    char kind;    // of the property: 's' text, 'i' integer or enumeration, 'd' double
    char stored;  // of the value under the tag
    const char* tag;
    // Not all properties have both directions. Data in NewTradeNote can only be set and src in the
    // report can only be read, so the steps for a missing direction are skipped or replaced by
    // direct access to the message.
    bool get, put;
    // Used by text rows; number rows leave it null and use unsetNumber, such as -1 for CancelNID
    // or 1 for PriceBase.
    const char16_t* unsetText;
    double unsetNumber;
    // For these rows the tag already contains the index, as in BidPx3, so it has to agree with the
    // argument the test passes.
    bool indexed;  // takes a depth or index: 3 here
  };
  // MessageType, ConnectionID and TransactTime have no row, because they do not simply return the
  // value of a tag that can be stored and read back; other tests cover them.
  std::vector<Property> properties = {
      {u"TradeNote.NewTradeNote", u"MaturityMonthYear", 's', 's', "200", true, true, u"", 0, false},
      {u"TradeNote.NewTradeNote", u"OrderType", 'i', 'i', "40", true, true, nullptr, 0, false},
      {u"TradeNote.NewTradeNote", u"Side", 'i', 'i', "54", true, true, nullptr, 0, false},
      {u"TradeNote.NewTradeNote", u"TimeInForce", 'i', 'i', "59", true, true, nullptr, 0, false},
      {u"TradeNote.NewTradeNote", u"EventType", 'i', 'i', "865", true, true, nullptr, 0, false},
      {u"TradeNote.NewTradeNote", u"OrderQty", 'i', 'i', "38", true, true, nullptr, 0, false},
      {u"TradeNote.NewTradeNote", u"Price", 'd', 'd', "44", true, true, nullptr, 0.0, false},
      {u"TradeNote.NewTradeNote", u"StopPx", 'd', 'd', "99", true, true, nullptr, 0.0, false},
      {u"TradeNote.NewTradeNote", u"StrikePrice", 'd', 'd', "202", true, true, nullptr, 0.0, false},
      {u"TradeNote.NewTradeNote", u"PositionEffect", 'i', 'i', "77", true, true, nullptr, 0, false},
      {u"TradeNote.NewTradeNote", u"TradingSessionID", 'i', 'i', "336", true, true, nullptr, 0, false},
      {u"TradeNote.NewTradeNote", u"TSETradeKind", 's', 's', "20003", true, true, u"2", 0, false},
      {u"TradeNote.NewTradeNote", u"TSEObjectBroker", 's', 's', "20004", true, true, u"0000", 0, false},
      {u"TradeNote.NewTradeNote", u"TSEExchangeCode", 's', 's', "20002", true, true, u"0", 0, false},
      {u"TradeNote.NewTradeNote", u"TSEOrderType", 's', 's', "20001", true, true, u"0", 0, false},
      {u"TradeNote.NewTradeNote", u"Data", 's', 's', "DATA", false, true, u"", 0, false},
      {u"TradeNote.NewTradeNote", u"TSEStockSeqNo", 'i', 'i', "EO", true, true, nullptr, 0, false},
      {u"TradeNote.NewTradeNote", u"BrokerID", 's', 's', "BROKERID", true, true, u"", 0, false},
      {u"TradeNote.NewTradeNote", u"OrderID", 's', 's', "37", true, true, u"00000", 0, false},
      {u"TradeNote.NewTradeNote", u"AccountFlag", 's', 's', "AF", true, true, u" ", 0, false},
      {u"TradeNote.NewTradeNote", u"PriceBase", 'i', 'i', "PxB", true, true, nullptr, 1, false},
      {u"TradeNote.NewTradeNote", u"ExchangeCode", 's', 's', "ExC", true, true, u"0", 0, false},
      {u"TradeNote.ReplaceTradeNote", u"MaturityMonthYear", 's', 's', "200", true, true, u"", 0, false},
      {u"TradeNote.ReplaceTradeNote", u"OrderID", 's', 's', "37", true, true, u"00000", 0, false},
      {u"TradeNote.ReplaceTradeNote", u"OrigClOrdID", 's', 's', "41", true, true, u"", 0, false},
      {u"TradeNote.ReplaceTradeNote", u"OrderType", 'i', 'i', "40", true, true, nullptr, 0, false},
      {u"TradeNote.ReplaceTradeNote", u"Side", 'i', 'i', "54", true, true, nullptr, 0, false},
      {u"TradeNote.ReplaceTradeNote", u"TimeInForce", 'i', 'i', "59", true, true, nullptr, 0, false},
      {u"TradeNote.ReplaceTradeNote", u"EventType", 'i', 'i', "865", true, true, nullptr, 0, false},
      {u"TradeNote.ReplaceTradeNote", u"PositionEffect", 'i', 'i', "77", true, true, nullptr, 0, false},
      {u"TradeNote.ReplaceTradeNote", u"OrderQty", 'i', 'i', "38", true, true, nullptr, 0, false},
      {u"TradeNote.ReplaceTradeNote", u"Price", 'd', 'd', "44", true, true, nullptr, 0.0, false},
      {u"TradeNote.ReplaceTradeNote", u"StopPx", 'd', 'd', "99", true, true, nullptr, 0.0, false},
      {u"TradeNote.ReplaceTradeNote", u"StrikePrice", 'd', 'd', "202", true, true, nullptr, 0.0, false},
      {u"TradeNote.ReplaceTradeNote", u"TSETradeKind", 's', 's', "20003", true, true, u"2", 0, false},
      {u"TradeNote.ReplaceTradeNote", u"TSEObjectBroker", 's', 's', "20004", true, true, u"0000", 0, false},
      {u"TradeNote.ReplaceTradeNote", u"TSEExchangeCode", 's', 's', "20002", true, true, u"0", 0, false},
      {u"TradeNote.ReplaceTradeNote", u"TSEOrderType", 's', 's', "20001", true, true, u"0", 0, false},
      {u"TradeNote.ReplaceTradeNote", u"TradingSessionID", 'i', 'i', "336", true, true, nullptr, 0, false},
      {u"TradeNote.ReplaceTradeNote", u"Data", 's', 's', "DATA", false, true, u"", 0, false},
      {u"TradeNote.ReplaceTradeNote", u"TSEStockSeqNo", 'i', 'i', "EO", true, true, nullptr, 0, false},
      {u"TradeNote.ReplaceTradeNote", u"BrokerID", 's', 's', "BROKERID", true, true, u"", 0, false},
      {u"TradeNote.ReplaceTradeNote", u"ExchangeCode", 's', 's', "ExC", true, true, u"0", 0, false},
      {u"TradeNote.CancelTradeNote", u"MaturityMonthYear", 's', 's', "200", true, true, u"", 0, false},
      {u"TradeNote.CancelTradeNote", u"OrderID", 's', 's', "37", true, true, u"00000", 0, false},
      {u"TradeNote.CancelTradeNote", u"OrigClOrdID", 's', 's', "41", true, true, u"", 0, false},
      {u"TradeNote.CancelTradeNote", u"OrderType", 'i', 'i', "40", true, true, nullptr, 0, false},
      {u"TradeNote.CancelTradeNote", u"Side", 'i', 'i', "54", true, true, nullptr, 0, false},
      {u"TradeNote.CancelTradeNote", u"TimeInForce", 'i', 'i', "59", true, true, nullptr, 0, false},
      {u"TradeNote.CancelTradeNote", u"EventType", 'i', 'i', "865", true, true, nullptr, 0, false},
      {u"TradeNote.CancelTradeNote", u"StrikePrice", 'd', 'd', "202", true, true, nullptr, 0.0, false},
      {u"TradeNote.CancelTradeNote", u"Price", 'd', 'd', "44", true, true, nullptr, 0.0, false},
      {u"TradeNote.CancelTradeNote", u"CancelNID", 'i', 'i', "CNID", true, true, nullptr, -1, false},
      {u"TradeNote.CancelTradeNote", u"TSETradeKind", 's', 's', "20003", true, true, u"2", 0, false},
      {u"TradeNote.CancelTradeNote", u"TSEObjectBroker", 's', 's', "20004", true, true, u"0000", 0, false},
      {u"TradeNote.CancelTradeNote", u"TSEExchangeCode", 's', 's', "20002", true, true, u"0", 0, false},
      {u"TradeNote.CancelTradeNote", u"TSEOrderType", 's', 's', "20001", true, true, u"0", 0, false},
      {u"TradeNote.CancelTradeNote", u"TradingSessionID", 'i', 'i', "336", true, true, nullptr, 0, false},
      {u"TradeNote.CancelTradeNote", u"Data", 's', 's', "DATA", false, true, u"", 0, false},
      {u"TradeNote.CancelTradeNote", u"TSEStockSeqNo", 'i', 'i', "EO", true, true, nullptr, 0, false},
      {u"TradeNote.CancelTradeNote", u"BrokerID", 's', 's', "BROKERID", true, true, u"", 0, false},
      {u"TradeNote.CancelTradeNote", u"ExchangeCode", 's', 's', "ExC", true, true, u"0", 0, false},
      {u"TradeNote.QuoteMessage", u"TimeInForce", 'i', 'i', "59", true, true, nullptr, 0, false},
      {u"TradeNote.QuoteMessage", u"BidQty", 'i', 'i', "134", true, true, nullptr, 0, false},
      {u"TradeNote.QuoteMessage", u"AskQty", 'i', 'i', "135", true, true, nullptr, 0, false},
      {u"TradeNote.QuoteMessage", u"BidPrice", 'd', 'd', "132", true, true, nullptr, 0.0, false},
      {u"TradeNote.QuoteMessage", u"AskPrice", 'd', 'd', "133", true, true, nullptr, 0.0, false},
      {u"TradeNote.QuoteMessage", u"Data", 's', 's', "DATA", false, true, u"", 0, false},
      {u"TradeNote.QuoteMessage", u"QuoteID", 's', 's', "117", true, true, u"00000", 0, false},
      {u"TradeNote.QuoteCancelMessage", u"QuoteID", 's', 's', "117", true, true, u"", 0, false},
      {u"TradeNote.QuoteCancelMessage", u"BidPrice", 'd', 'd', "132", true, true, nullptr, 0.0, false},
      {u"TradeNote.QuoteCancelMessage", u"AskPrice", 'd', 'd', "133", true, true, nullptr, 0.0, false},
      {u"TradeNote.QuoteCancelMessage", u"Data", 's', 's', "DATA", false, true, u"", 0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"OrderID", 's', 's', "37", true, true, u"00000", 0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"Price", 'd', 'd', "44", true, true, nullptr, 0.0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"Side", 'i', 'i', "54", true, true, nullptr, 0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"Data", 's', 's', "DATA", true, true, u"", 0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"TradingSessionID", 'i', 'i', "336", true, true, nullptr, 0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"TSEExchangeCode", 's', 's', "20002", true, true, u"0", 0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"TSEKeep", 's', 's', "EN", true, true, u"", 0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"TSEObjectBroker", 's', 's', "20004", true, true, u"0000", 0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"TSEOrderType", 's', 's', "20001", true, true, u"0", 0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"TSEStockSeqNo", 'i', 'i', "EO", true, true, nullptr, 0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"TSETradeKind", 's', 's', "20003", true, true, u"2", 0, false},
      {u"TradeNote.OrderStatusRequestMessage", u"BrokerID", 's', 's', "BROKERID", true, true, u"", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"MaturityMonthYear", 's', 's', "200", true, true, u"", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"OrderID", 's', 's', "37", true, true, u"00000", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"OrigClOrdID", 's', 's', "41", true, true, u"", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"ExecID", 's', 's', "17", true, true, u"", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"Text", 's', 's', "58", true, true, u"", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"OrderType", 'i', 'i', "40", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"Side", 'i', 'i', "54", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"TimeInForce", 'i', 'i', "59", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"EventType", 'i', 'i', "865", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"ExecTransType", 'i', 'i', "20", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"ExecType", 'i', 'i', "150", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"OrderStatus", 'i', 'i', "39", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"ExecRestatementReason", 'i', 'i', "378", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"OrdRejReason", 'i', 'i', "103", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"CxlRejResponseTo", 'i', 'i', "434", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"OrderQty", 'i', 'i', "38", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"CumQty", 'i', 'i', "14", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"LeavesQty", 'i', 'i', "151", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"Price", 'd', 'd', "44", true, true, nullptr, 0.0, false},
      {u"TradeNote.ExecutionReportMessage", u"LastPx", 'd', 'd', "31", true, true, nullptr, 0.0, false},
      {u"TradeNote.ExecutionReportMessage", u"StopPx", 'd', 'd', "99", true, true, nullptr, 0.0, false},
      {u"TradeNote.ExecutionReportMessage", u"StrikePrice", 'd', 'd', "202", true, true, nullptr, 0.0, false},
      {u"TradeNote.ExecutionReportMessage", u"src", 's', 's', "SRC", true, false, u"", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"LegSymbol1", 's', 's', "600:1", true, false, u"", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"LegSide1", 'i', 'i', "624:1", true, false, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"LegQty1", 'i', 'i', "685:1", true, false, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"LegPrice1", 'd', 'd', "566:1", true, false, nullptr, 0.0, false},
      {u"TradeNote.ExecutionReportMessage", u"LegSymbol2", 's', 's', "600:2", true, false, u"", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"LegSide2", 'i', 'i', "624:2", true, false, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"LegQty2", 'i', 'i', "685:2", true, false, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"LegPrice2", 'd', 'd', "566:2", true, false, nullptr, 0.0, false},
      {u"TradeNote.ExecutionReportMessage", u"TradingSessionID", 'i', 'i', "336", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"Data", 's', 's', "DATA", true, false, u"", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"BrokerID", 's', 's', "BROKERID", true, false, u"", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"LINBRN", 's', 's', "PBNO", true, false, u"", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"PositionEffect", 'i', 'i', "77", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"BeforeQty", 'i', 'i', "BFQTY", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"LastQty", 'i', 'i', "32", true, true, nullptr, 0, false},
      {u"TradeNote.ExecutionReportMessage", u"PriceBase", 'i', 'i', "PxB", true, true, nullptr, 1, false},
      {u"TradeNote.ExecutionReportMessage", u"ExchangeCode", 's', 's', "ExC", true, true, u"0", 0, false},
      {u"TradeNote.ExecutionReportMessage", u"ReportSeq", 'i', 'i', "SREQ", true, false, nullptr, 0, false},
      {u"TradeNote.MarketDataMessage", u"BidPrice", 'd', 'd', "BidPx3", true, false, nullptr, 0.0, true},
      {u"TradeNote.MarketDataMessage", u"BidSize", 'i', 'i', "BidSize3", true, false, nullptr, 0, true},
      {u"TradeNote.MarketDataMessage", u"OfferPrice", 'd', 'd', "OfferPx3", true, false, nullptr, 0.0, true},
      {u"TradeNote.MarketDataMessage", u"OfferSize", 'i', 'i', "OfferSize3", true, false, nullptr, 0, true},
      {u"TradeNote.MarketDataMessage", u"TradePrice", 'd', 'd', "TradePx", true, false, nullptr, 0.0, false},
      {u"TradeNote.MarketDataMessage", u"TradeSize", 'i', 'i', "TradeSize", true, false, nullptr, 0, false},
      {u"TradeNote.MarketDataMessage", u"OpeningPrice", 'd', 'd', "OpeningPrice", true, false, nullptr, 0.0, false},
      {u"TradeNote.MarketDataMessage", u"ClosingPrice", 'd', 'd', "ClosingPrice", true, false, nullptr, 0.0, false},
      {u"TradeNote.MarketDataMessage", u"SettlementPrice", 'd', 'd', "SettlementPrice", true, false, nullptr, 0.0, false},
      {u"TradeNote.MarketDataMessage", u"TradingSessionHighPrice", 'd', 'd', "TradingSessionHighPrice", true, false, nullptr, 0.0, false},
      {u"TradeNote.MarketDataMessage", u"TradingSessionLowPrice", 'd', 'd', "TradingSessionLowPrice", true, false, nullptr, 0.0, false},
      {u"TradeNote.MarketDataMessage", u"TradeVolume", 'i', 'i', "TradeVolume", true, false, nullptr, 0, false},
      {u"TradeNote.MarketDataMessage", u"OpenInterest", 'i', 'i', "OpenInterest", true, false, nullptr, 0, false},
      {u"TradeNote.MarketDataMessage", u"Symbol", 's', 's', "Symbol", true, false, u"", 0, false},
      {u"TradeNote.MarketDataMessage", u"Depth", 'i', 'i', "Depth", true, false, nullptr, 0, false},
      {u"TradeNote.MarketDataMessage", u"SecurityID", 's', 's', "SecurityID", true, false, u"", 0, false},
      {u"TradeNote.MarketDataMessage", u"MaturityDate", 'i', 'i', "MaturityDate", true, false, nullptr, 0, false},
      {u"TradeNote.MarketDataMessage", u"ReferencePrice", 'd', 'd', "RefPrice", true, false, nullptr, 0.0, false},
      {u"TradeNote.MarketDataMessage", u"RiseLimitPrice", 'd', 'd', "RiseLimitPrice", true, false, nullptr, 0.0, false},
      {u"TradeNote.MarketDataMessage", u"FallLimitPrice", 'd', 'd', "FallLimitPrice", true, false, nullptr, 0.0, false},
      {u"TradeNote.MarketDataMessage", u"StrikePrice", 'd', 'i', "StrikePrice", true, false, nullptr, 0.0, false},
      {u"TradeNote.MDQuoteRequestMessage", u"Symbol", 's', 's', "Symbol", true, false, u"", 0, false},
      {u"TradeNote.MDQuoteRequestMessage", u"SecurityID", 's', 's', "SecurityID", true, false, u"", 0, false},
      {u"TradeNote.NewsMessage", u"ID", 'i', 'i', "NUID", true, true, nullptr, 0, false},
      {u"TradeNote.NewsMessage", u"Headline", 's', 's', "148", true, true, u"", 0, false},
      {u"TradeNote.NewsMessage", u"Text", 's', 's', "58", true, true, u"", 0, false},
      {u"TradeNote.NewsMessage", u"MsgCount", 'i', 'i', "MCNT", true, false, nullptr, 1, false},
      {u"TradeNote.NewsMessage", u"MsgNum", 'i', 'i', "MIDX", true, false, nullptr, 1, false},
      {u"TradeNote.SecurityDefinitionMessage", u"SecurityID", 's', 's', "SecurityID3", true, false, u"", 0, true},
      {u"TradeNote.SecurityDefinitionMessage", u"SecurityIDCount", 'i', 'i', "Count", true, false, nullptr, 0, false},
      {u"TradeNote.SecurityDefinitionMessage", u"Symbol", 's', 's', "Symbol3", true, false, u"", 0, true},
      {u"TradeNote.SecurityDefinitionMessage", u"MaturityDate", 'i', 'i', "MaturityDate3", true, false, nullptr, 0, true},
      {u"TradeNote.SecurityDefinitionMessage", u"ReferencePrice", 'd', 'd', "RefPrice3", true, false, nullptr, 0.0, true},
      {u"TradeNote.SecurityDefinitionMessage", u"RiseLimitPrice", 'd', 'd', "RiseLimitPrice3", true, false, nullptr, 0.0, true},
      {u"TradeNote.SecurityDefinitionMessage", u"FallLimitPrice", 'd', 'd', "FallLimitPrice3", true, false, nullptr, 0.0, true},
      {u"TradeNote.SecurityDefinitionMessage", u"StrikePrice", 'd', 'i', "StrikePrice3", true, false, nullptr, 0.0, true},
      {u"TradeNote.SecurityDefinitionRequestMessage", u"RequestMarket", 's', 's', "RequestMarket", false, true, u"", 0, false},
  };
  // The base members, in every class of their family.
  for (size_t i = 0; i < std::size(kProgIds); ++i) {
    // The same split of kProgIds as above: the first nine classes get the six order base
    // properties, the others get just Market. Adding the rows in a loop checks the base members on
    // each derived class and not just on the base class.
    const bool orderFamily = i < 9;
    if (!orderFamily) {
      properties.push_back({kProgIds[i], u"Market", 's', 's', "Market", true, false, u"", 0, false});
      continue;
    }
    properties.push_back({kProgIds[i], u"Account", 's', 's', "1", true, true, u"       ", 0, false});
    properties.push_back({kProgIds[i], u"AE", 's', 's', "AE", true, true, u"       ", 0, false});
    properties.push_back({kProgIds[i], u"ClOrdID", 's', 's', "11", true, true, u"", 0, false});
    properties.push_back({kProgIds[i], u"Symbol", 's', 's', "55", true, true, u"     ", 0, false});
    properties.push_back({kProgIds[i], u"Market", 'i', 'i', "167", true, true, nullptr, 0, false});
    properties.push_back({kProgIds[i], u"NID", 'i', 'i', "NID", true, true, nullptr, 0, false});
  }

  for (const Property& p : properties) {
    SCOPED_TRACE(Utf8FromUtf16(p.progId) + "." + Utf8FromUtf16(p.name));
    auto obj = Create<IDispatch>(p.progId);
    ASSERT_TRUE(obj);
    IDispatch* d = obj.Get();
    ComPtr<IUnknown> md;
    VARIANT inst = Get(d, u"Instance");
    ASSERT_EQ(inst.vt, VT_BYREF);
    // The family decides which type Instance points to, so the object is asked for IMDBaseMessage
    // first. The cast goes through that exact type before going up to the common base TMdMessage,
    // because a direct cast from void* to the base would skip any pointer adjustment.
    TMdMessage* message = SUCCEEDED(obj->QueryInterface(IID_IMDBaseMessage, md.AsOut()))
                              ? static_cast<TMdMessage*>(static_cast<TMDBaseMessage*>(inst.byref))
                              : static_cast<TMdMessage*>(static_cast<TBaseMessage*>(inst.byref));
    // Builds a new argument list for each read, since Get takes it by value. Rows that are not
    // indexed pass no argument at all.
    auto args = [&] { return p.indexed ? std::vector<VARIANT>{LongArg(3)} : std::vector<VARIANT>{}; };
    auto expectReads = [&](const char16_t* text, double number) {
      if (p.kind == 's') {
        EXPECT_EQ(GetText(d, p.name, args()), text);
        return;
      }
      VARIANT r = Get(d, p.name, args());
      // The variant type is checked before the value, so an integer property that returns a double
      // fails even if the number is right. The comparison in double is exact for the small numbers
      // used here.
      EXPECT_EQ(r.vt, p.kind == 'i' ? VT_I4 : VT_R8);
      EXPECT_EQ(r.vt == VT_I4 ? double(r.lVal) : r.dblVal, number);
      VariantClear(&r);
    };

    // Has to run before anything is stored; afterwards the default could no longer be seen.
    if (p.get) expectReads(p.unsetText, p.unsetNumber);
    if (p.put) {
      // The three values differ from the unset values in the table, so a put that stored nothing
      // is noticed, and 2.25 is exact in binary. The conditional builds the chosen Arg directly in
      // value, so its BSTR has one owner.
      const Arg value = p.kind == 's' ? Arg(u"Q7") : p.kind == 'i' ? Arg(LONG{6}) : Arg(2.25);
      EXPECT_EQ(Put(d, p.name, value), S_OK);
    } else if (p.stored == 's') {
      // A property without a setter gets its value straight through the message, in the kind named
      // by stored. This stands for the other side of the connection filling in the data.
      message->SetString(p.tag, "Q7");
    } else if (p.stored == 'i') {
      message->SetInt(p.tag, 6);
    } else {
      message->SetDouble(p.tag, 2.25);
    }
    // The value sits under the tag as exactly its kind.
    switch (p.stored) {
      case 's': EXPECT_STREQ(message->GetString(p.tag), "Q7"); break;
      // The fallback -99 differs from the stored 6, so a missing tag or a value of another kind
      // shows up instead of passing as a default. The double case below works the same way.
      case 'i': EXPECT_EQ(message->GetIntDefault(p.tag, -99), 6); break;
      default: EXPECT_EQ(message->GetDoubleDefault(p.tag, -99.0), 2.25); break;
    }
    // The expected number follows stored, not kind: StrikePrice of MarketDataMessage has 6 under
    // its tag and must read 6.0. For text rows the number is ignored.
    if (p.get) expectReads(u"Q7", p.stored == 'd' ? 2.25 : 6.0);
  }
}

// Uses no fixture, since neither a registry nor an object is needed. It checks the symbol table of
// the library file and then the values behind the exported constants.
TEST(TradeNoteLibrary, ExportsTheFourServerEntryPointsAndTheIdentifierConstants) {
  std::vector<std::string> exported;
  int status = 0;
  // A fatal failure inside the helper would otherwise just end the helper, and this test would go
  // on with an incomplete list.
  ASSERT_NO_FATAL_FAILURE(ReadDefinedSymbols(TRADENOTE_LIBRARY, exported, status));
  // Skips only when the tool gave nothing and also reported an error. An empty list with status 0
  // goes on and fails the comparison, because a library that exports nothing is a real failure.
  if (exported.empty() && status != 0) GTEST_SKIP() << "nm is not available";
  std::vector<std::string> expected{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
// TRADENOTE_TLB_IDS applies the given macro to each identifier in its list, so the expected names
// follow that list. The name is put in its readable form with the namespace, to match the symbols
// as they were read.
#define EXPECTED_ID(name) expected.push_back("TradeNote_tlb::" #name);
  TRADENOTE_TLB_IDS(EXPECTED_ID)
#undef EXPECTED_ID
  std::sort(exported.begin(), exported.end());
  // Both lists are sorted because symbol order and list order have nothing to do with each other.
  // Comparing them whole means that an unwanted extra export fails as well as a missing one.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(exported, expected);

  // Each constant holds its identifier, found by its C++ name.
  void* handle = ::dlopen(TRADENOTE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
// Builds the symbol name by the Itanium C++ rule for a name in a namespace, with each part
// preceded by its length: 13 for TradeNote_tlb, then sizeof minus 1 to leave out the terminating
// NUL. IID_INewsMessage has 16 characters and gives _ZN13TradeNote_tlb16IID_INewsMessageE.
#define CHECK_ID(name)                                                                          \
  {                                                                                             \
    const std::string mangled = "_ZN13TradeNote_tlb" + std::to_string(sizeof #name - 1) + #name "E"; \
    const auto* id = static_cast<const GUID*>(::dlsym(handle, mangled.c_str()));                \
    ASSERT_NE(id, nullptr) << #name;                                                            \
    EXPECT_TRUE(*id == name) << #name;                                                          \
  }
  // Each expansion is a block of its own, so the local names can repeat. The value found in the
  // library is compared with the constant this test was compiled with, so the exported name and
  // the header must agree on the same GUID.
  TRADENOTE_TLB_IDS(CHECK_ID)
#undef CHECK_ID
  ::dlclose(handle);
}
