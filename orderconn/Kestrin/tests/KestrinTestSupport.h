/*
 * Lets a test register the servers, create the object by its ProgID, call its members by name and
 * watch the events it fires. Arguments are built as Var values that own their contents; Call turns
 * them into the reversed array that Invoke expects and returns a CallResult, which the caller must
 * clear itself. EventSink goes the other way: Advise connects it, its Invoke records each event,
 * and its reference count shows whether the object has let it go. A sink must outlive its
 * connection, because releasing it does not delete it. The fixture at the end registers the
 * servers, so creation and type library loading depend on it.
 */
#pragma once
// Kestrin as an automation client sees it: both servers registered in a
// temporary registry, the object created by ProgID and driven by late
// binding alone (GetIDsOfNames and Invoke), events received on an IDispatch
// sink advised through FindConnectionPoint.
#include "orderconn/Kestrin/Kestrin_tlb.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComRegistry.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ComString.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/ErrorInfo.h"
#include "platform/core/CodePage.h"
#include "platform/tests/TempRegistry.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace kestrintest {

using namespace platform;

// Registers a server library from its file, as regsvr32 would.
inline HRESULT RegisterServer(const char* path) {
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return E_FAIL;
  auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
  // A library without the export gives E_FAIL, like one that cannot be loaded. The call must come
  // before dlclose, since the function's code lies in the library.
  const HRESULT hr = reg ? reg() : E_FAIL;
  ::dlclose(handle);
  return hr;
}

// A failed lookup is recorded without stopping the test, as a function that returns a value cannot
// use ASSERT. Unless the object writes an id, the caller goes on with DISPID_UNKNOWN.
inline DISPID IdOf(IDispatch* d, const char16_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK)
      << "no member " << Utf8FromUtf16(name);
  return id;
}

// One argument VARIANT, owned.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  static Var Text(const char16_t* s) {
    Var a;
    a.v.vt = VT_BSTR;
    // The VARIANT gets a BSTR of its own, which the destructor's VariantClear frees; the caller's
    // literal is not kept.
    a.v.bstrVal = SysAllocString(s);
    return a;
  }
  static Var Long(int32_t n) {
    Var a;
    a.v.vt = VT_I4;
    a.v.lVal = n;
    return a;
  }
  static Var Bool(VARIANT_BOOL b) {
    Var a;
    a.v.vt = VT_BOOL;
    a.v.boolVal = b;
    return a;
  }
  static Var Short(int16_t n) {
    Var a;
    a.v.vt = VT_I2;
    a.v.iVal = n;
    return a;
  }
  static Var Object(IDispatch* d) {
    Var a;
    a.v.vt = VT_DISPATCH;
    a.v.pdispVal = d;
    // Balances the Release that VariantClear makes. A null pointer still travels as VT_DISPATCH,
    // so a member can be called with no message object.
    if (d) d->AddRef();
    return a;
  }
  // Outputs by reference of their exact type: the member writes the caller's storage.
  static Var RefText(BSTR* target) {
    Var a;
    // With VT_BYREF set, clearing this VARIANT leaves the target alone. The caller still owns the
    // string and frees it after the call.
    a.v.vt = VT_BYREF | VT_BSTR;
    a.v.pbstrVal = target;
    return a;
  }
  static Var RefShort(int16_t* target) {
    Var a;
    a.v.vt = VT_BYREF | VT_I2;
    a.v.piVal = target;
    return a;
  }
  static Var RefLong(int32_t* target) {
    Var a;
    a.v.vt = VT_BYREF | VT_I4;
    a.v.plVal = target;
    return a;
  }
  // Takes the contents over and marks the source empty without freeing anything, so just one
  // destructor frees the string or releases the object. Copying is deleted because two owners
  // would free it twice.
  Var(Var&& o) noexcept : v(o.v) { VariantInit(&o.v); }
  Var(const Var&) = delete;
  ~Var() { VariantClear(&v); }
};

// The outcome of one Call. It has no destructor, so a caller that receives a string or object in
// value must clear it. The two error texts are filled only when hr is DISP_E_EXCEPTION.
struct CallResult {
  HRESULT hr = E_FAIL;
  VARIANT value{};
  std::u16string errorDescription;
  std::u16string errorSource;
};

// Calls a member by name with arguments in call order.
inline CallResult Call(IDispatch* d, const char16_t* name, std::vector<Var> args = {},
                       WORD flags = DISPATCH_METHOD) {
  // Invoke takes arguments last first: Connect with an address and 1 is sent as rev[0] = 1, rev[1]
  // = the address. These are plain copies of the VARIANTs; args keeps ownership until Call
  // returns, so rev must not be cleared.
  std::vector<VARIANT> rev;
  for (auto it = args.rbegin(); it != args.rend(); ++it) rev.push_back(it->v);
  // A property put must name its value argument with DISPID_PROPERTYPUT. The variable is local to
  // Call because params points at it throughout Invoke.
  DISPID put = DISPID_PROPERTYPUT;
  const bool isPut = flags == DISPATCH_PROPERTYPUT;
  DISPPARAMS params{rev.empty() ? nullptr : rev.data(), isPut ? &put : nullptr, static_cast<UINT>(rev.size()),
                    isPut ? 1u : 0u};
  CallResult r;
  VariantInit(&r.value);
  EXCEPINFO ei{};
  r.hr = d->Invoke(IdOf(d, name), IID_NULL, LOCALE_USER_DEFAULT, flags, &params, isPut ? nullptr : &r.value, &ei,
                   nullptr);
  if (r.hr == DISP_E_EXCEPTION) {
    // Copied into the result before the BSTRs are freed below.
    r.errorDescription = BstrView(ei.bstrDescription);
    r.errorSource = BstrView(ei.bstrSource);
  }
  // Freed whatever hr says. The structure starts zeroed and SysFreeString accepts null, so strings
  // that were not set need no test.
  SysFreeString(ei.bstrDescription);
  SysFreeString(ei.bstrSource);
  SysFreeString(ei.bstrHelpFile);
  return r;
}

inline HRESULT Put(IDispatch* d, const char16_t* name, Var value) {
  // Filled with push_back because an initializer list would copy its elements, and Var can only be
  // moved.
  std::vector<Var> args;
  args.push_back(std::move(value));
  return Call(d, name, std::move(args), DISPATCH_PROPERTYPUT).hr;
}

// Failures are recorded but do not end the test, so callers check the returned pointer with
// ASSERT_TRUE before using it.
inline ComPtr<IDispatch> CreateByProgID(const char16_t* progId) {
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
  ComPtr<IDispatch> obj;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.AsOut()), S_OK);
  return obj;
}

// One event as a sink saw it: its dispid and its arguments in declared order.
struct SeenEvent {
  DISPID dispid;
  // Holds one entry per argument, while the lists below hold only the arguments of their own kind.
  // A logon reply with a text, 1 and 7 gives types BSTR, I2, I4, texts with one entry and numbers
  // {1, 7}.
  std::vector<VARTYPE> types;
  std::vector<std::u16string> texts;   // VT_BSTR arguments
  std::vector<int32_t> numbers;        // VT_I2 and VT_I4 arguments
  std::vector<IDispatch*> objects;     // VT_DISPATCH arguments, not held
};

// An IDispatch sink that records every event and may act inside it.
class EventSink final : public IDispatch {
 public:
  // Called from inside Invoke, after the event is recorded, with the raw parameters as the object
  // passed them. Left empty, the sink only records.
  std::function<void(const SeenEvent&, DISPPARAMS*)> onEvent;
  std::vector<SeenEvent> events;
  // Set to false, the sink refuses the event interface in QueryInterface, which lets a test
  // provoke a refused Advise.
  bool answersEventInterface = true;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch ||
        (answersEventInterface && riid == Kestrin_tlb::DIID_IDunmarConnectionEvents)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Deletes nothing. The count starts at 1 for the test itself, so a return to 1 means that every
  // reference taken by the object has been given back.
  ULONG Release() override { return --refs; }  // lives in the test
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    SeenEvent e{id, {}, {}, {}, {}};
    lastLocale = lcid;
    lastFlags = flags;
    // Walks the reversed array from its end. With three arguments i takes 2, 1, 0; the test comes
    // before the decrement, so the unsigned index also works for zero arguments. Null params count
    // as none.
    for (UINT i = params ? params->cArgs : 0; i-- > 0;) {  // declared order
      const VARIANT& a = params->rgvarg[i];
      e.types.push_back(a.vt);
      if (a.vt == VT_BSTR) e.texts.emplace_back(BstrView(a.bstrVal));
      if (a.vt == VT_I2) e.numbers.push_back(a.iVal);
      if (a.vt == VT_I4) e.numbers.push_back(a.lVal);
      if (a.vt == VT_DISPATCH) e.objects.push_back(a.pdispVal);
    }
    events.push_back(e);
    if (onEvent) onEvent(events.back(), params);
    return S_OK;
  }

  size_t Count(DISPID id) const {
    size_t n = 0;
    for (const auto& e : events) n += e.dispid == id;
    return n;
  }

  std::atomic<ULONG> refs{1};
  LCID lastLocale = 0;
  WORD lastFlags = 0;
};

// Advises a sink through FindConnectionPoint; the cookie, or 0 with the failure in hr.
inline DWORD Advise(IDispatch* object, IUnknown* sink, HRESULT* hr = nullptr) {
  ComPtr<IConnectionPointContainer> cpc;
  EXPECT_EQ(object->QueryInterface(IID_IConnectionPointContainer, cpc.AsOut()), S_OK);
  ComPtr<IConnectionPoint> cp;
  EXPECT_EQ(cpc->FindConnectionPoint(Kestrin_tlb::DIID_IDunmarConnectionEvents, &cp), S_OK);
  DWORD cookie = 0;
  const HRESULT r = cp->Advise(sink, &cookie);
  if (hr) *hr = r;
  return cookie;
}

// Looks the connection point up afresh, as the cookie belongs to the point and not to the pointer
// used in Advise. The point's own answer is returned, so a test can check a repeated call.
inline HRESULT Unadvise(IDispatch* object, DWORD cookie) {
  ComPtr<IConnectionPointContainer> cpc;
  object->QueryInterface(IID_IConnectionPointContainer, cpc.AsOut());
  ComPtr<IConnectionPoint> cp;
  cpc->FindConnectionPoint(Kestrin_tlb::DIID_IDunmarConnectionEvents, &cp);
  return cp->Unadvise(cookie);
}

// Calls every member of an object that has no core (before Create, after
// Destroy): each answers S_OK, does nothing and leaves its outputs untouched;
// GenerateUniqueID answers 0.
inline void ExpectEveryMemberDoesNothing(IDispatch* d) {
  using namespace Kestrin_tlb;

  EXPECT_EQ(Call(d, u"Destroy").hr, S_OK);
  EXPECT_EQ(Call(d, u"Disconnect").hr, S_OK);
  {
    std::vector<Var> a;
    a.push_back(Var::Text(u"127.0.0.1"));
    a.push_back(Var::Long(1));
    EXPECT_EQ(Call(d, u"Connect", std::move(a)).hr, S_OK);
  }
  {
    std::vector<Var> a;
    a.push_back(Var::Text(u"ID"));
    a.push_back(Var::Text(u"secret"));
    a.push_back(Var::Text(u"ACC"));
    a.push_back(Var::Long(ctBoth));
    EXPECT_EQ(Call(d, u"Logon", std::move(a)).hr, S_OK);
  }
  for (const char16_t* m : {u"NewOrder", u"ReplaceOrder", u"CancelOrder", u"Quote", u"QuoteCancel", u"QuoteRequest",
                            u"OrderStatusRequest", u"NewsRequest"}) {
    std::vector<Var> a;
    a.push_back(Var::Object(nullptr));
    EXPECT_EQ(Call(d, m, std::move(a)).hr, S_OK) << Utf8FromUtf16(m);
  }
  {
    std::vector<Var> a;
    a.push_back(Var::Text(u"20260101"));
    a.push_back(Var::Long(rtAll));
    a.push_back(Var::Long(rmAll));
    EXPECT_EQ(Call(d, u"Recover", std::move(a)).hr, S_OK);
  }
  {
    std::vector<Var> a;
    a.push_back(Var::Text(u"20260101"));
    a.push_back(Var::Text(u"20260102"));
    a.push_back(Var::Long(rtAll));
    a.push_back(Var::Long(rmAll));
    EXPECT_EQ(Call(d, u"Recover2", std::move(a)).hr, S_OK);
  }
  for (const char16_t* p : {u"ClearMemberID", u"BrokerID"}) {
    // Prefilled with a known text, so that a write by the member, even of an empty string, would
    // show.
    BSTR out = SysAllocString(u"untouched");
    std::vector<Var> a;
    a.push_back(Var::RefText(&out));
    // A read with the result passed by reference, so that "untouched" shows.
    CallResult r = Call(d, p, std::move(a), DISPATCH_PROPERTYGET);
    EXPECT_EQ(r.hr, S_OK) << Utf8FromUtf16(p);
    EXPECT_EQ(std::u16string(BstrView(out)), u"untouched") << Utf8FromUtf16(p);
    SysFreeString(out);
    VariantClear(&r.value);
    EXPECT_EQ(Put(d, p, Var::Text(u"X")), S_OK);
  }
  {
    BSTR out = SysAllocString(u"untouched");
    std::vector<Var> a;
    a.push_back(Var::Long(TradeNote_tlb::mTSE));
    a.push_back(Var::RefText(&out));
    EXPECT_EQ(Call(d, u"GetBrokerID", std::move(a)).hr, S_OK);
    EXPECT_EQ(std::u16string(BstrView(out)), u"untouched");
    SysFreeString(out);
  }
  for (const char16_t* p : {u"IsAdministrator", u"UseNewFuturesSymbol"}) {
    // 77 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a write of either value would be
    // noticed.
    int16_t out = 77;
    std::vector<Var> a;
    a.push_back(Var::RefShort(&out));
    EXPECT_EQ(Call(d, p, std::move(a), DISPATCH_PROPERTYGET).hr, S_OK);
    EXPECT_EQ(out, 77) << Utf8FromUtf16(p);
  }
  {
    int32_t out = 77;
    std::vector<Var> a;
    a.push_back(Var::Long(TradeNote_tlb::mFutures));
    a.push_back(Var::Long(TradeNote_tlb::mtNew));
    a.push_back(Var::RefLong(&out));
    EXPECT_EQ(Call(d, u"GenerateUniqueID", std::move(a)).hr, S_OK);
    EXPECT_EQ(out, 0);  // the one output set without a core
  }
  for (const char16_t* p : {u"UseNewFuturesSymbol", u"SendFillZeroQty", u"EnableFilledStatus"})
    EXPECT_EQ(Put(d, p, Var::Bool(VARIANT_TRUE)), S_OK) << Utf8FromUtf16(p);
  {
    std::vector<Var> a;
    a.push_back(Var::Bool(VARIANT_TRUE));
    EXPECT_EQ(Call(d, u"LockThisAE", std::move(a)).hr, S_OK);
  }
  {
    std::vector<Var> a;
    a.push_back(Var::Long(mlChinese));
    EXPECT_EQ(Call(d, u"SetLanguage", std::move(a)).hr, S_OK);
  }
  {
    std::vector<Var> a;
    a.push_back(Var::Long(TradeNote_tlb::mTSE));
    a.push_back(Var::Text(u"7001"));
    EXPECT_EQ(Call(d, u"SetBrokerID", std::move(a)).hr, S_OK);
  }
  {
    std::vector<Var> a;
    a.push_back(Var::Text(u"debug.log"));
    EXPECT_EQ(Call(d, u"SetDebugLog", std::move(a)).hr, S_OK);
    // The name is relative to the working directory, so a debug.log left there by something else
    // would also fail this check.
    EXPECT_FALSE(std::filesystem::exists("debug.log"));
  }
}

// Both servers registered in a registry of the test's own.
class RegisteredServers : public ::testing::Test {
 protected:
  // Runs before each test body; a failed ASSERT here keeps the body from running. TradeNote is
  // registered too because Kestrin's type library imports it, and a test loads that import from
  // the registry.
  void SetUp() override {
    ASSERT_TRUE(SetACP(950));
    ASSERT_EQ(RegisterServer(TRADENOTE_LIBRARY), S_OK);
    ASSERT_EQ(RegisterServer(KESTRIN_LIBRARY), S_OK);
  }
  // A member, so it is constructed before SetUp registers anything. Each test has its own fixture
  // object, so unregistering in one test does not disturb the next.
  TempRegistry registry;
};

}  // namespace kestrintest
