#pragma once
// Builds the MemberDesc of an interface member from its C++ member pointer:
// the invoker converts the VARIANT arguments to the member's parameter types,
// calls it through the vtable and turns its out parameters into results.
//
//   QX_DISP_MEMBER(INewTradeNote, get_OrderQty, 26, "OrderQty", INVOKE_PROPERTYGET, "The Order quantity.  ")
//
// Parameter types: int32_t (COM long), int16_t, uint8_t, int64_t, double, float,
// BSTR, enumerations (as 32-bit), VARIANT and interface pointers as inputs; a
// pointer to any of these as an output. The last output may be left out of the
// arguments and then becomes the result (retval); any other output must be
// passed by reference (VT_BYREF of its type, or of VT_VARIANT).
#include "platform/com/TypeDesc.h"

#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace platform::dispatch_detail {

template <class T>
inline constexpr bool kIsInterfacePtr = std::is_pointer_v<T> && std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>;

// What VARTYPE a value of T travels as.
template <class T>
constexpr VARTYPE VarTypeOf() {
  if constexpr (std::is_same_v<T, int32_t>) return VT_I4;
  else if constexpr (std::is_same_v<T, int16_t>) return VT_I2;
  else if constexpr (std::is_same_v<T, uint8_t>) return VT_UI1;
  else if constexpr (std::is_same_v<T, int64_t>) return VT_I8;
  else if constexpr (std::is_same_v<T, double>) return VT_R8;
  else if constexpr (std::is_same_v<T, float>) return VT_R4;
  else if constexpr (std::is_same_v<T, BSTR>) return VT_BSTR;
  else if constexpr (std::is_enum_v<T>) return VT_I4;
  else if constexpr (std::is_same_v<T, VARIANT>) return VT_VARIANT;
  else if constexpr (kIsInterfacePtr<T>)
    return std::is_base_of_v<IDispatch, std::remove_pointer_t<T>> ? VT_DISPATCH : VT_UNKNOWN;
  else static_assert(sizeof(T) == 0, "parameter type not supported by the dispatch invoker");
}

template <class T>
inline constexpr bool kIsOut = std::is_pointer_v<T> && !std::is_same_v<T, BSTR> && !kIsInterfacePtr<T>;

// Reads a coerced VARIANT as T.
template <class T>
T ValueOf(VARIANT& v) {
  if constexpr (std::is_same_v<T, int32_t>) return v.lVal;
  else if constexpr (std::is_same_v<T, int16_t>) return v.iVal;
  else if constexpr (std::is_same_v<T, uint8_t>) return v.bVal;
  else if constexpr (std::is_same_v<T, int64_t>) return v.llVal;
  else if constexpr (std::is_same_v<T, double>) return v.dblVal;
  else if constexpr (std::is_same_v<T, float>) return v.fltVal;
  else if constexpr (std::is_same_v<T, BSTR>) return v.bstrVal;
  else if constexpr (std::is_enum_v<T>) return static_cast<T>(v.lVal);
  else if constexpr (kIsInterfacePtr<T>) return static_cast<T>(v.byref);
  else return v;
}

// Moves a value of T into an empty VARIANT (ownership of BSTRs and references passes).
template <class T>
void Store(T& value, VARIANT* dest) {
  VariantInit(dest);
  if constexpr (std::is_same_v<T, VARIANT>) {
    *dest = value;
    VariantInit(&value);
    return;
  } else {
    dest->vt = VarTypeOf<T>();
    if constexpr (std::is_same_v<T, int32_t>) dest->lVal = value;
    else if constexpr (std::is_same_v<T, int16_t>) dest->iVal = value;
    else if constexpr (std::is_same_v<T, uint8_t>) dest->bVal = value;
    else if constexpr (std::is_same_v<T, int64_t>) dest->llVal = value;
    else if constexpr (std::is_same_v<T, double>) dest->dblVal = value;
    else if constexpr (std::is_same_v<T, float>) dest->fltVal = value;
    else if constexpr (std::is_same_v<T, BSTR>) dest->bstrVal = std::exchange(value, nullptr);
    else if constexpr (std::is_enum_v<T>) dest->lVal = static_cast<int32_t>(value);
    else if constexpr (kIsInterfacePtr<T>) dest->punkVal = std::exchange(value, nullptr);
  }
}

template <class T>
void Dispose(T& value) {
  if constexpr (std::is_same_v<T, BSTR>) SysFreeString(std::exchange(value, nullptr));
  else if constexpr (std::is_same_v<T, VARIANT>) VariantClear(&value);
  else if constexpr (kIsInterfacePtr<T>) {
    if (value) std::exchange(value, nullptr)->Release();
  }
}

// An input argument: the caller's VARIANT coerced to the parameter's type.
template <class T>
class InHolder {
 public:
  InHolder() { VariantInit(&v_); }
  ~InHolder() { VariantClear(&v_); }
  InHolder(const InHolder&) = delete;
  InHolder& operator=(const InHolder&) = delete;

  HRESULT Prepare(VARIANT* arg, VARIANT*) {
    if (arg == nullptr) return DISP_E_PARAMNOTOPTIONAL;
    if constexpr (std::is_same_v<T, VARIANT>) {
      return VariantCopyInd(&v_, arg);
    } else if constexpr (kIsInterfacePtr<T>) {
      VARIANT unk;
      VariantInit(&unk);
      HRESULT hr = VariantChangeType(&unk, arg, 0, VT_UNKNOWN);
      if (FAILED(hr)) return hr;
      if (unk.punkVal != nullptr) {
        void* p = nullptr;
        hr = unk.punkVal->QueryInterface(std::remove_pointer_t<T>::iid, &p);
        VariantClear(&unk);
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        v_.vt = VT_UNKNOWN;
        v_.byref = p;  // released through punkVal when cleared
      }
      return S_OK;
    } else {
      return VariantChangeType(&v_, arg, 0, VarTypeOf<T>());
    }
  }
  T Arg() { return ValueOf<T>(v_); }
  void Finish() {}

 private:
  VARIANT v_;
};

// An output argument: a local value, or the caller's own storage when it passed
// a reference of exactly the parameter's type.
template <class P>
class OutHolder {
  using T = std::remove_pointer_t<P>;

 public:
  OutHolder() {
    if constexpr (std::is_same_v<T, VARIANT>) VariantInit(&local_);
    else std::memset(static_cast<void*>(&local_), 0, sizeof local_);
  }
  ~OutHolder() {
    if (!finished_) Dispose(local_);
  }
  OutHolder(const OutHolder&) = delete;
  OutHolder& operator=(const OutHolder&) = delete;

  // arg is the caller's by-reference VARIANT, or null for a retval bound to result.
  HRESULT Prepare(VARIANT* arg, VARIANT* result) {
    if (arg == nullptr) {
      sink_ = result;  // may be null: the value is then discarded
      return S_OK;
    }
    const VARTYPE want = VarTypeOf<T>();
    if (arg->vt == (VT_BYREF | VT_VARIANT) && arg->pvarVal != nullptr && want != VT_VARIANT) {
      sink_ = arg->pvarVal;
      clearSink_ = true;
      return S_OK;
    }
    if (arg->vt == (VT_BYREF | want) && arg->byref != nullptr) {
      target_ = static_cast<T*>(arg->byref);
      return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
  }
  P Arg() { return target_ ? target_ : &local_; }
  void Finish() {
    finished_ = true;
    if (target_) return;
    if (sink_ == nullptr) {
      Dispose(local_);
      return;
    }
    if (clearSink_) VariantClear(sink_);
    Store(local_, sink_);
  }

 private:
  T local_;
  T* target_ = nullptr;
  VARIANT* sink_ = nullptr;
  bool clearSink_ = false;
  bool finished_ = false;
};

template <class A>
using HolderOf = std::conditional_t<kIsOut<A>, OutHolder<A>, InHolder<A>>;

template <auto Pmf>
struct Invoker;

template <class I, class... A, HRESULT (I::*Pmf)(A...)>
struct Invoker<Pmf> {
  static constexpr UINT kCount = sizeof...(A);

  static HRESULT Call(IDispatch* self, DISPPARAMS* params, VARIANT* result, UINT* argErr, bool& memberFailed) {
    memberFailed = false;
    const UINT cArgs = params ? params->cArgs : 0;
    bool retval = false;
    if constexpr (kCount > 0) {
      using Last = std::tuple_element_t<kCount - 1, std::tuple<A...>>;
      retval = kIsOut<Last> && cArgs + 1 == kCount;
    }
    if (cArgs != kCount && !retval) return DISP_E_BADPARAMCOUNT;
    if (cArgs > 0 && params->rgvarg == nullptr) return E_INVALIDARG;

    std::tuple<HolderOf<A>...> holders;
    HRESULT hr = S_OK;
    // Parameter i is rgvarg[cArgs - 1 - i]: the arguments arrive in reverse order.
    auto prepare = [&]<size_t... Is>(std::index_sequence<Is...>) {
      ((SUCCEEDED(hr) ? (hr = std::get<Is>(holders).Prepare(Is < cArgs ? &params->rgvarg[cArgs - 1 - Is] : nullptr,
                                                              result),
                         FAILED(hr) && argErr ? (*argErr = static_cast<UINT>(cArgs - 1 - Is), 0) : 0)
                      : 0),
       ...);
    };
    prepare(std::index_sequence_for<A...>{});
    if (FAILED(hr)) return hr;

    I* target = static_cast<I*>(self);
    hr = std::apply([&](auto&... h) { return (target->*Pmf)(h.Arg()...); }, holders);
    if (FAILED(hr)) {
      memberFailed = true;
      return hr;
    }
    std::apply([](auto&... h) { (h.Finish(), ...); }, holders);
    return hr;
  }
};

// The vtable slot of a virtual member, from the member pointer's Itanium ABI form
// (1 + the slot's byte offset in the vtable).
template <auto Pmf>
int SlotOf() {
  struct Raw {
    uintptr_t ptr;
    ptrdiff_t adj;
  } raw{};
  static_assert(sizeof(Pmf) == sizeof(Raw));
  auto pmf = Pmf;
  std::memcpy(&raw, &pmf, sizeof raw);
  if ((raw.ptr & 1u) == 0) return -1;  // not virtual
  return static_cast<int>((raw.ptr - 1) / sizeof(void*));
}

template <auto Pmf>
constexpr MemberDesc MakeMember(DISPID dispid, const char* name, INVOKEKIND kind, const char* help) {
  return MemberDesc{dispid, name, kind, help, &Invoker<Pmf>::Call, &SlotOf<Pmf>, Invoker<Pmf>::kCount};
}

}  // namespace platform::dispatch_detail

#define QX_DISP_MEMBER(Iface, Method, dispid, name, kind, help) \
  ::platform::dispatch_detail::MakeMember<&Iface::Method>(dispid, name, ::platform::kind, help)
