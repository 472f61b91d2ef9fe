/*
 * Drives a COM layer through one small test object and checks the exact HRESULTs, variant types
 * and reference counts that come back. Many cases get the object from NewCalc, which goes through
 * a class factory, and send it late-bound calls through Call, which builds the DISPPARAMS for
 * IDispatch::Invoke. Others read type information, aggregate the object or connect it as a sink to
 * a connection point. The lock count of TestModule is shared by the whole process, so a check for
 * an absolute count holds only if earlier tests have let go of their objects. Helper objects on
 * the stack count references without deleting themselves and must outlive the pointers to them.
 */
#include "com_test_server/TestCalc.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ComString.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/TypeLib.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;
using namespace comtest;

namespace comtest {
ComModule& TestModule() {
  static ComModule module;
  return module;
}
}  // namespace comtest

namespace {

// The factory is released on return, so the caller holds the only reference; the slot test relies
// on this when AddRef answers 2. EXPECT is used because ASSERT returns without a value and cannot
// stand in a function that has to return one.
ComPtr<ITestCalc> NewCalc() {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(ComClassFactory<TestCalcImpl>::Create(&factory), S_OK);
  ComPtr<ITestCalc> calc;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestCalc, calc.AsOut()), S_OK);
  return calc;
}

DISPID IdOf(IDispatch* d, const char16_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  // Differs from the ids the tests expect, so a lookup that fails to write the id cannot pass for
  // a match.
  DISPID id = 12345;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << "name lookup";
  return id;
}

// Arguments in call order; reversed into DISPPARAMS as Invoke expects.
HRESULT Call(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result,
             EXCEPINFO* ei = nullptr, UINT* argErr = nullptr) {
  // Call order {2, 0.5} becomes rgvarg {0.5, 2}, so index 0 in argErr means the last argument. The
  // copies are shallow: strings and by-reference targets still belong to the caller, who frees
  // them after the call.
  std::vector<VARIANT> rev(args.rbegin(), args.rend());
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{rev.data(), nullptr, static_cast<UINT>(rev.size()), 0};
  // A put has to name its new value with DISPID_PROPERTYPUT. Named arguments come first in rgvarg,
  // so the value must be the last entry of args. putId is declared outside this block because
  // Invoke reads it through the pointer.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, ei, argErr);
}

VARIANT Long(LONG v) { return VariantOfI4(v); }
VARIANT Dbl(double v) { return VariantOfR8(v); }
VARIANT Str(const char16_t* s) {  // borrowed: the caller frees
  return VariantOfBstr(SysAllocString(s));
}

// Calls vtable slot n of an interface directly, as a client binding by slot number does.
template <class R, class... A>
R CallSlot(void* itf, int slot, A... args) {
  // The first word of an interface pointer is the address of its function table, and the interface
  // itself goes in as the hidden first argument. The cast checks nothing: R and A must match the
  // slot's real signature, or the arguments arrive in the wrong places.
  auto vtbl = *static_cast<void***>(itf);
  return reinterpret_cast<R (*)(void*, A...)>(vtbl[slot])(itf, args...);
}

}  // namespace

TEST(Dispatch, NamesAreCaseInsensitiveAndUnknownNamesFail) {
  auto calc = NewCalc();
  EXPECT_EQ(IdOf(calc.Get(), u"value"), 1);
  EXPECT_EQ(IdOf(calc.Get(), u"ECHO"), 5);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Nope")};
  // Starts at 0, so DISPID_UNKNOWN afterwards shows that the failing lookup wrote to the output.
  DISPID id = 0;
  EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  // The first parameter is reserved and must be IID_NULL. The name is unknown too, so this result
  // shows that the interface id takes precedence.
  EXPECT_EQ(calc->GetIDsOfNames(IID_ITestCalc, names, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

TEST(Dispatch, PropertyPutGetWithCoercion) {
  auto calc = NewCalc();
  VARIANT r;
  VARIANT text = Str(u"41");
  ASSERT_EQ(Call(calc.Get(), 1, DISPATCH_PROPERTYPUT, {text}, nullptr), S_OK);  // "41" coerced to long
  VariantClear(&text);
  ASSERT_EQ(Call(calc.Get(), 1, DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, 41);
  // A read asked for as a method call, as script clients do.
  ASSERT_EQ(Call(calc.Get(), 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.lVal, 41);

  ASSERT_EQ(Call(calc.Get(), 7, DISPATCH_PROPERTYPUT, {Dbl(2.0)}, nullptr), S_OK);  // enum from a double
  ASSERT_EQ(Call(calc.Get(), 7, DISPATCH_PROPERTYGET, {}, &r), S_OK);
  // The enum travels as a plain VT_I4, whatever numeric type it was put with.
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, tcBlue);
}

TEST(Dispatch, MethodsGetsWithArgumentsAndByRefOutputs) {
  auto calc = NewCalc();
  VARIANT r;
  ASSERT_EQ(Call(calc.Get(), 3, DISPATCH_METHOD, {Long(2), Dbl(0.5)}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_R8);
  EXPECT_EQ(r.dblVal, 2.5);

  // A property read may take arguments too: 12 selects the text u"item12".
  ASSERT_EQ(Call(calc.Get(), 4, DISPATCH_PROPERTYGET, {Long(12)}, &r), S_OK);
  EXPECT_EQ(BstrView(r.bstrVal), u"item12");
  // The result variant owns its string, so it is cleared before r is used again.
  VariantClear(&r);

  // An out parameter passed by reference of its own type...
  VARIANT in = Str(u"hello");
  // Starts null because the call writes a new string over it, which the test then owns and frees.
  BSTR out = nullptr;
  VARIANT ref;
  VariantInit(&ref);
  // ref holds only an address and owns nothing, so it can be pointed elsewhere below without being
  // cleared.
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &out;
  ASSERT_EQ(Call(calc.Get(), 5, DISPATCH_METHOD, {in, ref}, nullptr), S_OK);
  EXPECT_EQ(BstrView(out), u"hello");
  SysFreeString(out);
  // ...or of VT_VARIANT...
  VARIANT holder;
  VariantInit(&holder);
  // Through a variant reference the call sets the type as well as the value: holder goes in empty
  // and comes back as VT_BSTR.
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &holder;
  ASSERT_EQ(Call(calc.Get(), 5, DISPATCH_METHOD, {in, ref}, nullptr), S_OK);
  EXPECT_EQ(holder.vt, VT_BSTR);
  EXPECT_EQ(BstrView(holder.bstrVal), u"hello");
  VariantClear(&holder);
  // ...or left out, when it is the last: it becomes the result.
  ASSERT_EQ(Call(calc.Get(), 5, DISPATCH_METHOD, {in}, &r), S_OK);
  EXPECT_EQ(BstrView(r.bstrVal), u"hello");
  VariantClear(&r);
  // An output passed by value is refused and names the argument.
  UINT argErr = 99;
  // argErr went in as 99, which is no index of a two-argument call, so the 0 checked next must
  // have been written by Invoke.
  ASSERT_EQ(Call(calc.Get(), 5, DISPATCH_METHOD, {in, Long(1)}, nullptr, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);  // rgvarg index: the last argument comes first
  VariantClear(&in);
}

TEST(Dispatch, ArgumentAndMemberErrors) {
  auto calc = NewCalc();
  VARIANT r;
  UINT argErr = 99;
  VARIANT word = Str(u"ten");
  EXPECT_EQ(Call(calc.Get(), 3, DISPATCH_METHOD, {word, Dbl(1)}, &r, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  // The bad text is the first of two arguments and so lies at rgvarg[1] after the reversal.
  EXPECT_EQ(argErr, 1u);
  VariantClear(&word);
  EXPECT_EQ(Call(calc.Get(), 3, DISPATCH_METHOD, {Long(1)}, &r), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(calc.Get(), 99, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
  // Id 4 was read with an argument in the test above, but it has no put. A known id asked for in a
  // way it does not offer gives the same error as an unknown id.
  EXPECT_EQ(Call(calc.Get(), 4, DISPATCH_PROPERTYPUT, {Long(1), Long(2)}, nullptr), DISP_E_MEMBERNOTFOUND);

  // A variant reference that points at itself, or at another variant
  // reference, is refused and named; one level reads through.
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_BYREF | VT_VARIANT;
  self.pvarVal = &self;
  argErr = 99;
  // Following this reference to its end would never stop. The refusal is E_INVALIDARG, unlike the
  // DISP_E_TYPEMISMATCH given for a value that cannot be converted.
  EXPECT_EQ(Call(calc.Get(), 3, DISPATCH_METHOD, {self, Dbl(1)}, &r, nullptr, &argErr), E_INVALIDARG);
  EXPECT_EQ(argErr, 1u);
  VARIANT two = Long(2);
  VARIANT once;
  VariantInit(&once);
  once.vt = VT_BYREF | VT_VARIANT;
  once.pvarVal = &two;
  VARIANT twice;
  VariantInit(&twice);
  twice.vt = VT_BYREF | VT_VARIANT;
  twice.pvarVal = &once;
  argErr = 99;
  EXPECT_EQ(Call(calc.Get(), 3, DISPATCH_METHOD, {Long(1), twice}, &r, nullptr, &argErr), E_INVALIDARG);
  EXPECT_EQ(argErr, 0u);
  // once leads straight to the long 2, so the sum is 1 + 2 = 3.0. twice needed a second step to
  // reach the same value and was refused.
  ASSERT_EQ(Call(calc.Get(), 3, DISPATCH_METHOD, {Long(1), once}, &r), S_OK);
  EXPECT_EQ(r.dblVal, 3.0);
  // A price given as the text "nan" never reaches the member.
  VARIANT nan = Str(u"nan");
  // The C library's strtod reads "nan" as a number, so a text conversion resting on that alone
  // would let it through.
  EXPECT_EQ(Call(calc.Get(), 3, DISPATCH_METHOD, {Long(1), nan}, &r, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  VariantClear(&nan);

  // A named argument other than the put value is not offered.
  DISPID named = 7;
  VARIANT arg = Long(1);
  // Built by hand because Call names an argument only for a put, and then only with
  // DISPID_PROPERTYPUT.
  DISPPARAMS params{&arg, &named, 1, 1};
  EXPECT_EQ(calc->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &r, nullptr, nullptr), DISP_E_NONAMEDARGS);
}

TEST(Dispatch, FailingMemberReportsErrorInfoInExcepinfo) {
  auto calc = NewCalc();
  VARIANT msg = Str(u"boom");
  EXCEPINFO ei{};
  VARIANT r;
  ASSERT_EQ(Call(calc.Get(), 6, DISPATCH_METHOD, {msg}, &r, &ei), DISP_E_EXCEPTION);
  VariantClear(&msg);
  // Invoke's return value says only that the member failed; the failure itself is in scode. Here
  // the two are equal, while the allocation failure below returns DISP_E_EXCEPTION with
  // E_OUTOFMEMORY in scode.
  EXPECT_EQ(ei.scode, DISP_E_EXCEPTION);
  EXPECT_EQ(BstrView(ei.bstrDescription), u"boom");
  EXPECT_EQ(BstrView(ei.bstrSource), u"TestCalc.Source");
  // The caller of Invoke owns the strings in EXCEPINFO. SysFreeString accepts null, so the help
  // file can be freed without a look at whether it was set.
  SysFreeString(ei.bstrDescription);
  SysFreeString(ei.bstrSource);
  SysFreeString(ei.bstrHelpFile);

  // An allocation failure inside a member stops at the boundary.
  EXCEPINFO ei2{};
  ASSERT_EQ(Call(calc.Get(), 8, DISPATCH_METHOD, {}, &r, &ei2), DISP_E_EXCEPTION);
  EXPECT_EQ(ei2.scode, E_OUTOFMEMORY);
}

TEST(Dispatch, SlotsReachTheDeclaredMembers) {
  auto calc = NewCalc();
  // IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so the interface's own members start at 7. A
  // lower number would call one of the inherited methods with the wrong arguments.
  for (const MemberDesc& m : kTestCalcMembers) EXPECT_GE(m.slot(), 7) << m.name;
  EXPECT_EQ(kTestCalcMembers[0].slot(), 7);   // get_Value
  EXPECT_EQ(kTestCalcMembers[4].slot(), 11);  // Add
  EXPECT_EQ(kTestCalcMembers[11].slot(), 18); // get_Instance

  void* itf = calc.Get();
  // The extra parentheses keep the macro from splitting its arguments at the commas of the
  // template list. The value put through slot 8 is read back through slot 7, which ties the two
  // slots to the same property.
  ASSERT_EQ((CallSlot<HRESULT, int32_t>(itf, 8, 99)), S_OK);  // put_Value
  int32_t v = 0;
  ASSERT_EQ((CallSlot<HRESULT, int32_t*>(itf, 7, &v)), S_OK);  // get_Value
  EXPECT_EQ(v, 99);
  double sum = 0;
  ASSERT_EQ((CallSlot<HRESULT, int32_t, double, double*>(itf, 11, 1, 0.25, &sum)), S_OK);
  EXPECT_EQ(sum, 1.25);
  // calc holds the one reference, so the count goes to 2 and back to 1. The two calls must stay
  // paired, or calc's own release would no longer be the last.
  EXPECT_EQ((CallSlot<ULONG>(itf, 1)), 2u);  // AddRef
  EXPECT_EQ((CallSlot<ULONG>(itf, 2)), 1u);  // Release
}

TEST(Dispatch, InstanceIsAByRefPointerThatClearingLeavesAlone) {
  auto calc = NewCalc();
  calc->put_Value(5);
  VARIANT a, b;
  ASSERT_EQ(Call(calc.Get(), 9, DISPATCH_PROPERTYGET, {}, &a), S_OK);
  ASSERT_EQ(Call(calc.Get(), 9, DISPATCH_PROPERTYGET, {}, &b), S_OK);
  // VT_BYREF without a base type is a bare address. The reader has to know what lies behind it, as
  // the cast to int32_t below does.
  EXPECT_EQ(a.vt, VT_BYREF);
  EXPECT_EQ(a.byref, b.byref);
  // Clearing a by-reference variant frees nothing, so the integer can still be read through b,
  // which holds the same address.
  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(*static_cast<int32_t*>(b.byref), 5);
}

TEST(Dispatch, TypeInfoDocumentsTheInterface) {
  auto calc = NewCalc();
  UINT n = 0;
  ASSERT_EQ(calc->GetTypeInfoCount(&n), S_OK);
  EXPECT_EQ(n, 1u);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(calc->GetTypeInfo(0, 0, &info), S_OK);
  BSTR name = nullptr, doc = nullptr;
  // MEMBERID_NIL asks about the interface as a whole. The later call passes 1, a member's dispatch
  // id, and gets that member's text. Outputs that are not wanted may be null.
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(BstrView(name), u"ITestCalc");
  EXPECT_EQ(BstrView(doc), u"Dispatch interface for TestCalc Object");
  SysFreeString(name);
  SysFreeString(doc);
  ASSERT_EQ(info->GetDocumentation(1, nullptr, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(BstrView(doc), u"The value.");
  SysFreeString(doc);
}

namespace {

constexpr IID IID_IBaseThing = MakeGuid("{4C1B7E20-5A3D-4F6E-8B19-2D7C6A0E3F51}");
constexpr IID IID_IThing = MakeGuid("{4C1B7E21-5A3D-4F6E-8B19-2D7C6A0E3F51}");
// The third field links to the description of the base, and null ends the chain. kThing stores the
// address of kBaseThing, so the base must live at least as long.
const InterfaceDesc kBaseThing{"IBaseThing", IID_IBaseThing, nullptr, "The base.", {}};
const InterfaceDesc kThing{"IThing", IID_IThing, &kBaseThing, "Derived from the base.", {}};

// A failed lookup gives "?" instead of stopping, so it shows up as a wrong entry when the chain is
// compared. The text is copied out before the BSTR is freed.
std::string TypeName(ITypeInfo* info) {
  BSTR name = nullptr;
  if (FAILED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) return "?";
  const std::string text = Utf8FromUtf16(BstrView(name));
  SysFreeString(name);
  return text;
}

}  // namespace

// The type information an object hands out (IDispatch::GetTypeInfo) holds no
// library, and still leads to the interface it derives from.
TEST(Dispatch, TypeInfoWithoutALibraryLeadsToItsBaseInterface) {
  ComPtr<ITypeInfo> thing;
  ASSERT_EQ(CreateTypeInfoFromDesc(kThing, &thing), S_OK);
  std::vector<std::string> chain{TypeName(thing.Get())};
  ComPtr<ITypeInfo> at = thing;
  // Climbs one base per pass: IThing leads to IBaseThing, whose index 0 gives
  // TYPE_E_ELEMENTNOTFOUND and ends the loop on the second pass. The limit of 4 keeps a
  // description that leads back to itself from hanging the test.
  for (int depth = 0; depth < 4; ++depth) {
    INT flags = -1;
    const HRESULT hr = at->GetImplTypeFlags(0, &flags);
    if (hr == TYPE_E_ELEMENTNOTFOUND) break;
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(flags, 0);
    DWORD href = 12345;
    ASSERT_EQ(at->GetRefTypeOfImplType(0, &href), S_OK) << "GetImplTypeFlags answered for this index";
    ComPtr<ITypeInfo> next;
    // A reference handle has meaning only for the type information that issued it, so it is
    // resolved on at before at moves on.
    ASSERT_EQ(at->GetRefTypeInfo(href, &next), S_OK);
    chain.push_back(TypeName(next.Get()));
    at = next;
  }
  EXPECT_EQ(chain, (std::vector<std::string>{"IThing", "IBaseThing"}));

  DWORD href = 0;
  INT flags = 0;
  // kThing has a single base, so index 1 is past the end for both calls.
  EXPECT_EQ(thing->GetImplTypeFlags(1, &flags), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(thing->GetRefTypeOfImplType(1, &href), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(thing->GetRefTypeOfImplType(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(thing->GetImplTypeFlags(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(thing->GetRefTypeInfo(0, nullptr), E_INVALIDARG);
  // A non-null address that must not be used as an object. The null checked below shows that the
  // failing call cleared the output.
  ITypeInfo* none = reinterpret_cast<ITypeInfo*>(&href);
  EXPECT_EQ(thing->GetRefTypeInfo(7, &none), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(none, nullptr);
}

TEST(ClassFactory, LockCountFollowsObjectsAndLocks) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(ComClassFactory<TestCalcImpl>::Create(&factory), S_OK);
  // A live factory adds nothing to the count. The object adds 1 and LockServer(TRUE) another, so
  // the checks run 0, 1, 2, 1, 0.
  EXPECT_EQ(TestModule().GetLockCount(), 0);
  ComPtr<ITestCalc> calc;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestCalc, calc.AsOut()), S_OK);
  EXPECT_EQ(TestModule().GetLockCount(), 1);
  factory->LockServer(TRUE);
  EXPECT_EQ(TestModule().GetLockCount(), 2);
  calc.Reset();
  EXPECT_EQ(TestModule().GetLockCount(), 1);
  factory->LockServer(FALSE);
  EXPECT_EQ(TestModule().GetLockCount(), 0);

  // A failed query destroys the new object at once.
  ComPtr<IUnknown> none;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, none.AsOut()), E_NOINTERFACE);
  EXPECT_EQ(TestModule().GetLockCount(), 0);
  // With no place to put the interface, creation is refused outright.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, nullptr), E_POINTER);
}

namespace {

// An outer object that aggregates a TestCalc.
class Outer final : public IUnknown {
 public:
  // The outer object answers IUnknown itself, so that clients see one identity, and hands other
  // requests to the inner object. inner_ must be filled first, and must be the inner object's own
  // IUnknown: one that delegated back here would recurse without end.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner_->QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  ComPtr<IUnknown> inner_;
  ULONG refs = 1;
};

}  // namespace

TEST(ClassFactory, AggregationDelegatesToTheOuterObject) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(ComClassFactory<TestCalcImpl>::Create(&factory), S_OK);
  Outer outer;
  void* p = nullptr;
  // An outer object has to ask for IUnknown, because only that pointer controls the inner object's
  // own lifetime. A request for another interface is refused.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_ITestCalc, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.inner_.AsOut()), S_OK);
  EXPECT_EQ(TestModule().GetLockCount(), 1);

  ComPtr<ITestCalc> calc;
  ASSERT_EQ(outer.QueryInterface(IID_ITestCalc, calc.AsOut()), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // the interface counts on the outer object
  // The inner interface answers IUnknown with the outer identity.
  IUnknown* identity = nullptr;
  ASSERT_EQ(calc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
  identity->Release();
  calc->put_Value(3);
  int32_t v = 0;
  calc->get_Value(&v);
  EXPECT_EQ(v, 3);
  // calc goes before inner_: its count is kept on the outer object, so it does not hold the inner
  // one alive. Dropping inner_ first would leave calc pointing at a destroyed object.
  calc.Reset();
  outer.inner_.Reset();
  EXPECT_EQ(TestModule().GetLockCount(), 0);
}

namespace {

// A container holding one connection point for ITestCalc "events", eight slots.
class Container final : public IConnectionPointContainer {
 public:
  Container() : point(this, IID_ITestCalc, 8) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IConnectionPointContainer) {
      *ppv = static_cast<IConnectionPointContainer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** pp) override {
    *pp = nullptr;
    if (riid != IID_ITestCalc) return CONNECT_E_NOCONNECTION;
    // This reference belongs to the caller, who must release it.
    point.AddRef();
    *pp = &point;
    return S_OK;
  }
  // Declared before point, so it is already 1 when the point is built with a pointer to this
  // container.
  ULONG refs = 1;
  ConnectionPointImpl point;
};

}  // namespace

TEST(ConnectionPoint, EightSlotsFirstFreeFirstAndCookiesChecked) {
  Container container;
  std::vector<ComPtr<ITestCalc>> sinks;
  for (int i = 0; i < 9; ++i) sinks.push_back(NewCalc());
  DWORD cookies[9] = {};
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(container.point.Advise(sinks[i].Get(), &cookies[i]), S_OK);
    // The cookie is the slot's index plus one, which leaves 0 free to mean no connection.
    EXPECT_EQ(cookies[i], static_cast<DWORD>(i + 1));
  }
  EXPECT_EQ(container.point.Advise(sinks[8].Get(), &cookies[8]), CONNECT_E_ADVISELIMIT);
  // Frees the slot at index 2. A second try fails because the slot is empty, and 0 and 9 fail
  // because they lie outside 1 to 8. Cookies are reused with their slots: the next Advise gets 3
  // again, so a holder must forget a cookie once it has disconnected.
  EXPECT_EQ(container.point.Unadvise(3), S_OK);
  EXPECT_EQ(container.point.Unadvise(3), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(container.point.Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(container.point.Unadvise(9), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container.point.Advise(sinks[8].Get(), &cookies[8]), S_OK);
  EXPECT_EQ(cookies[8], 3u);  // the first free slot

  // A sink without the connection interface cannot connect.
  ComPtr<IClassFactory> notASink;
  ASSERT_EQ(ComClassFactory<TestCalcImpl>::Create(&notASink), S_OK);
  DWORD cookie = 99;
  EXPECT_EQ(container.point.Advise(notASink.Get(), &cookie), CONNECT_E_CANNOTCONNECT);

  // Sinks are visited in slot order; one may disconnect itself during the call.
  std::vector<int32_t> order;
  // Each sink's value is its index in sinks, so the order of visits can be read back. Sink 8 took
  // over the third slot and therefore comes third.
  for (int i = 0; i < 9; ++i) sinks[i]->put_Value(i);
  container.point.ForEachSink([&](IUnknown* sink) {
    int32_t v = -1;
    // The cast holds only if the pointer is the sink's ITestCalc interface and not some other
    // IUnknown of the same object.
    static_cast<ITestCalc*>(sink)->get_Value(&v);
    order.push_back(v);
    // Sink 0 holds cookie 1 and empties its own slot in the middle of the walk. The remaining
    // seven must still be visited once each.
    if (v == 0) container.point.Unadvise(1);
  });
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 8, 3, 4, 5, 6, 7}));

  ComPtr<IEnumConnections> e;
  ASSERT_EQ(container.point.EnumConnections(&e), S_OK);
  CONNECTDATA cd[8];
  ULONG fetched = 0;
  // Eight are asked for and seven are left, so the answer is S_FALSE. The empty first slot is
  // skipped, which makes cookie 2 the first entry.
  EXPECT_EQ(e->Next(8, cd, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 7u);
  EXPECT_EQ(cd[0].dwCookie, 2u);
  // Each entry carries a reference that the caller must release, or the sink would outlive the
  // test.
  for (ULONG i = 0; i < fetched; ++i) cd[i].pUnk->Release();
  e.Reset();
  for (DWORD c = 2; c <= 8; ++c) EXPECT_EQ(container.point.Unadvise(c), S_OK);
  EXPECT_EQ(TestModule().GetLockCount(), 9);  // the test still holds its sinks
}

TEST(ConnectionPoint, AWalkCutShortByAnExceptionLetsGoOfEverySinkItHeld) {
  Container container;
  std::vector<ComPtr<ITestCalc>> sinks;
  for (int i = 0; i < 3; ++i) {
    sinks.push_back(NewCalc());
    DWORD cookie = 0;
    ASSERT_EQ(container.point.Advise(sinks.back().Get(), &cookie), S_OK);
  }
  int called = 0;
  EXPECT_THROW(container.point.ForEachSink([&](IUnknown*) {
    ++called;
    throw std::runtime_error("a sink's call failed");
  }),
               std::runtime_error);
  // The exception passes through ForEachSink to its caller and ends the walk at the first of three
  // sinks.
  EXPECT_EQ(called, 1);
  container.point.UnadviseAll();
  // Measured after UnadviseAll, when only the vector should hold the three sinks. A reference left
  // behind by the broken walk would keep a sink alive, and the count would fall by less than 3.
  const int live = TestModule().GetLockCount();
  sinks.clear();  // the last references: nothing else may hold the sinks
  EXPECT_EQ(TestModule().GetLockCount(), live - 3);
}

namespace {

constexpr IID IID_OtherEvents = MakeGuid("{0A7D1E52-6C3B-4F18-9E27-3D5B8C1F4A60}");

// An object made with the reusable container: two source interfaces, counted
// on the object itself, so a point handed out keeps the object alive.
class Source final : public ConnectionPointContainerImpl {
 public:
  // The address of the first point is kept while a second one is added, so AddConnectionPoint must
  // not move points it has already made.
  Source() {
    calcPoint = &AddConnectionPoint(IID_ITestCalc, 8);
    AddConnectionPoint(IID_OtherEvents, 2);
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IConnectionPointContainer) {
      *ppv = static_cast<IConnectionPointContainer*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  // Release does not destroy this stack object, so the test calls this by hand for the cleanup
  // that goes with a last release.
  void Disconnect() { DisconnectAll(); }
  ULONG refs = 1;
  ConnectionPointImpl* calcPoint = nullptr;
};

}  // namespace

TEST(ConnectionPointContainer, FindsItsPointsByInterfaceAndCountsOnTheObject) {
  Source source;
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(source.FindConnectionPoint(IID_ITestCalc, &point), S_OK);
  EXPECT_EQ(point.Get(), static_cast<IConnectionPoint*>(source.calcPoint));
  EXPECT_EQ(source.refs, 2u);
  IID iid{};
  ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(iid == IID_ITestCalc);
  ComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back.Get(), static_cast<IConnectionPointContainer*>(&source));
  back.Reset();

  ComPtr<IConnectionPoint> none;
  EXPECT_EQ(source.FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(none.Get(), nullptr);

  ComPtr<IEnumConnectionPoints> all;
  ASSERT_EQ(source.EnumConnectionPoints(&all), S_OK);
  IConnectionPoint* got[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two exist, hence S_FALSE. The points come in the order they were
  // added, so got[1] is the one for IID_OtherEvents.
  EXPECT_EQ(all->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  got[1]->GetConnectionInterface(&iid);
  EXPECT_TRUE(iid == IID_OtherEvents);
  for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
  all.Reset();

  // The final release disconnects every sink.
  auto sink = NewCalc();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
  point.Reset();
  // The sink is still connected here, yet the count is back at 1: a connection takes no reference
  // on the source.
  EXPECT_EQ(source.refs, 1u);
  // Counts the sink as alive. Once Disconnect has dropped the point's reference, sink holds the
  // last one and its Reset lowers the count by 1.
  const int live = TestModule().GetLockCount();
  source.Disconnect();
  sink.Reset();
  EXPECT_EQ(TestModule().GetLockCount(), live - 1);
}
