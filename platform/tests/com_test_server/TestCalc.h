/*
 * Defines one small object in two forms: a C++ interface derived from IDispatch, and static tables
 * that describe the same methods by name and dispatch id. TestCalcImpl joins them by handing both
 * the interface and its descriptor to DispatchImpl, and holds the state its getters and setters
 * share. The tables build up from members to interface, class and library, and each must be
 * defined before the one that points at it. TestModule is only declared here, so the program or
 * library using this header has to define it.
 */
#pragma once
// A small dual interface and its implementation, used by the COM layer's tests
// both in-process and from the test server library.
#include "platform/com/ComObject.h"
#include "platform/com/DispatchInvoker.h"
#include "platform/com/ErrorInfo.h"

#include <new>
#include <string>

namespace comtest {

using namespace platform;

enum TestColor : int32_t { tcRed = 0, tcGreen = 1, tcBlue = 2 };

inline constexpr CLSID CLSID_TestCalc = MakeGuid("{5B0F4C3E-2A1D-4E6F-9A8B-7C6D5E4F3A21}");
inline constexpr IID IID_ITestCalc = MakeGuid("{5B0F4C3E-2A1D-4E6F-9A8B-7C6D5E4F3A22}");
inline constexpr GUID LIBID_TestCalcLib = MakeGuid("{5B0F4C3E-2A1D-4E6F-9A8B-7C6D5E4F3A20}");

// The trailing numbers are vtable slots. IUnknown fills 0 to 2 and IDispatch 3 to 6, so the first
// method here is 7. Moving or inserting a method shifts the later slots and breaks callers built
// against the old order.
struct ITestCalc : IDispatch {
  static constexpr const IID& iid = IID_ITestCalc;
  virtual HRESULT get_Value(int32_t* value) = 0;                    // 7
  virtual HRESULT put_Value(int32_t value) = 0;                     // 8
  virtual HRESULT get_Name(BSTR* value) = 0;                        // 9
  virtual HRESULT put_Name(BSTR value) = 0;                         // 10
  virtual HRESULT Add(int32_t a, double b, double* sum) = 0;        // 11
  virtual HRESULT get_Item(int32_t index, BSTR* value) = 0;         // 12
  virtual HRESULT Echo(BSTR text, BSTR* copy) = 0;                  // 13
  virtual HRESULT Fail(BSTR message) = 0;                           // 14
  virtual HRESULT get_Color(TestColor* value) = 0;                  // 15
  virtual HRESULT put_Color(TestColor value) = 0;                   // 16
  virtual HRESULT Exhaust() = 0;                                    // 17
  virtual HRESULT get_Instance(VARIANT* value) = 0;                 // 18

 protected:
  // Protected and not virtual: nobody can delete the object through this interface, so its life
  // ends only by way of Release.
  ~ITestCalc() = default;
};

// The number after each method is its dispatch id. A getter and setter share one id and the invoke
// kind picks between them: id 7 with INVOKE_PROPERTYPUT means put_Color, with INVOKE_PROPERTYGET
// get_Color.
inline const MemberDesc kTestCalcMembers[] = {
    QX_DISP_MEMBER(ITestCalc, get_Value, 1, "Value", INVOKE_PROPERTYGET, "The value."),
    QX_DISP_MEMBER(ITestCalc, put_Value, 1, "Value", INVOKE_PROPERTYPUT, "The value."),
    QX_DISP_MEMBER(ITestCalc, get_Name, 2, "Name", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(ITestCalc, put_Name, 2, "Name", INVOKE_PROPERTYPUT, nullptr),
    QX_DISP_MEMBER(ITestCalc, Add, 3, "Add", INVOKE_FUNC, nullptr),
    QX_DISP_MEMBER(ITestCalc, get_Item, 4, "Item", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(ITestCalc, Echo, 5, "Echo", INVOKE_FUNC, nullptr),
    QX_DISP_MEMBER(ITestCalc, Fail, 6, "Fail", INVOKE_FUNC, nullptr),
    QX_DISP_MEMBER(ITestCalc, get_Color, 7, "Color", INVOKE_PROPERTYGET, nullptr),
    QX_DISP_MEMBER(ITestCalc, put_Color, 7, "Color", INVOKE_PROPERTYPUT, nullptr),
    QX_DISP_MEMBER(ITestCalc, Exhaust, 8, "Exhaust", INVOKE_FUNC, nullptr),
    QX_DISP_MEMBER(ITestCalc, get_Instance, 9, "Instance", INVOKE_PROPERTYGET, nullptr),
};

inline const InterfaceDesc kITestCalcDesc{"ITestCalc", IID_ITestCalc, nullptr, "Dispatch interface for TestCalc Object",
                                          kTestCalcMembers};
inline const InterfaceDesc* const kTestCalcInterfaces[] = {&kITestCalcDesc};
inline const CoClassDesc kTestCalcClasses[] = {{"TestCalc", CLSID_TestCalc, "TestCalc Object", &kITestCalcDesc}};
// The values are repeated by hand from TestColor, so a change to the enum has to be made here as
// well.
inline const EnumMemberDesc kTestColorMembers[] = {{"tcRed", 0}, {"tcGreen", 1}, {"tcBlue", 2}};
inline const EnumDesc kTestEnums[] = {
    {"TestColor", MakeGuid("{5B0F4C3E-2A1D-4E6F-9A8B-7C6D5E4F3A23}"), 1, 0, nullptr, kTestColorMembers}};
inline const TypeLibDesc kTestCalcLib{"TestCalcLib",      "TestCalc Library", LIBID_TestCalcLib, 1, 0, 0x409,
                                      SYS_WIN32,          kTestCalcClasses,   kTestCalcInterfaces, kTestEnums};

ComModule& TestModule();

class TestCalcImpl : public ComObjectRootEx<ComSingleThreadModel>, public DispatchImpl<ITestCalc, &kITestCalcDesc> {
 public:
  static ComModule& GetModule() { return TestModule(); }
  IUnknown* InterfaceFor(REFIID riid) { return DualInterfaceFor(riid); }

  HRESULT get_Value(int32_t* v) override {
    *v = value_;
    return S_OK;
  }
  HRESULT put_Value(int32_t v) override {
    value_ = v;
    return S_OK;
  }
  // An empty name comes back as a null BSTR, which automation reads as the empty text. Otherwise
  // the caller receives a new string and must free it.
  HRESULT get_Name(BSTR* v) override {
    *v = name_.empty() ? nullptr : SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    return S_OK;
  }
  HRESULT put_Name(BSTR v) override {
    name_.assign(BstrView(v));
    return S_OK;
  }
  // The integer is converted to double before the addition, so 2 and 0.5 give 2.5 and a large a
  // cannot overflow.
  HRESULT Add(int32_t a, double b, double* sum) override {
    *sum = a + b;
    return S_OK;
  }
  HRESULT get_Item(int32_t index, BSTR* v) override {
    *v = SysAllocStringUtf8("item" + std::to_string(index));
    return S_OK;
  }
  // The length comes from the BSTR's prefix, not from a search for NUL, so embedded NULs survive
  // the copy.
  HRESULT Echo(BSTR text, BSTR* copy) override {
    *copy = SysAllocStringLen(text, SysStringLen(text));
    return S_OK;
  }
  // The error text has to be stored before returning, because the HRESULT carries only the code
  // and the caller fetches the message separately.
  HRESULT Fail(BSTR message) override {
    SetErrorInfoText(IID_ITestCalc, u"TestCalc.Source", message);
    return DISP_E_EXCEPTION;
  }
  HRESULT get_Color(TestColor* v) override {
    *v = color_;
    return S_OK;
  }
  HRESULT put_Color(TestColor v) override {
    color_ = v;
    return S_OK;
  }
  HRESULT Exhaust() override { throw std::bad_alloc(); }
  // Hands out a bare pointer to value_ inside this object. It is valid only while the object
  // lives, and clearing the VARIANT does not free it.
  HRESULT get_Instance(VARIANT* v) override {
    v->vt = VT_BYREF;
    v->byref = &value_;
    return S_OK;
  }

 private:
  int32_t value_ = 0;
  std::u16string name_;
  TestColor color_ = tcRed;
};

}  // namespace comtest
