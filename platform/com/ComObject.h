#pragma once
// The object framework of in-process servers (the part of ATL the servers use):
// reference counting by thread model, the live object (ComObject), the
// aggregated object (ComAggObject with its ComContainedObject), IDispatch over
// a compiled-in description (DispatchImpl) and the class factory.
//
// An implementation class T derives from ComObjectRootEx<Model> and from the
// interfaces it offers, and provides
//   static ComModule& GetModule();               the server's lock count
//   IUnknown* InterfaceFor(REFIID riid);          the interface asked for, no reference taken
// and may override HRESULT FinalConstruct() and void FinalRelease().
#include "platform/com/Dispatch.h"
#include "platform/com/TypeLib.h"

#include <atomic>
#include <new>

namespace platform {

// A server library's count of live objects and server locks (DllCanUnloadNow).
class ComModule {
 public:
  LONG Lock() { return ++count_; }
  LONG Unlock() { return --count_; }
  LONG GetLockCount() const { return count_.load(); }

 private:
  std::atomic<LONG> count_{0};
};

// Objects of apartment servers are used on one thread: a plain counter.
struct ComSingleThreadModel {
  using Counter = ULONG;
  static ULONG Increment(Counter& c) { return ++c; }
  static ULONG Decrement(Counter& c) { return --c; }
};

struct ComMultiThreadModel {
  using Counter = std::atomic<ULONG>;
  static ULONG Increment(Counter& c) { return ++c; }
  static ULONG Decrement(Counter& c) { return --c; }
};

// The count a dying object carries through its final release: an AddRef and
// Release made meanwhile (a sink let go there may call back into its source)
// can never bring it to 0 again and delete the object twice.
inline constexpr ULONG kFinalReleaseCount = 0x40000000;

template <class ThreadModel>
class ComObjectRootEx {
 public:
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}
  // The outer object's IUnknown when aggregated, else null.
  IUnknown* GetOuterUnknown() const { return m_pOuterUnknown; }

 protected:
  ULONG InternalAddRef() { return ThreadModel::Increment(m_dwRef); }
  ULONG InternalRelease() { return ThreadModel::Decrement(m_dwRef); }

  typename ThreadModel::Counter m_dwRef{0};
  IUnknown* m_pOuterUnknown = nullptr;
};

// IDispatch of interface I answered from its description.
template <class I, const InterfaceDesc* Desc>
class DispatchImpl : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* pctinfo) override {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (ppTInfo == nullptr) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    return CreateTypeInfoFromDesc(*Desc, ppTInfo);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(*Desc, names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* ei,
                 UINT* argErr) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return platform::DispInvoke(*Desc, this, id, flags, params, result, ei, argErr);
  }
  static const InterfaceDesc& Description() { return *Desc; }

 protected:
  // I answers for IUnknown, IDispatch, itself and every interface it derives from.
  IUnknown* DualInterfaceFor(REFIID riid) {
    if (riid == IID_IUnknown || riid == IID_IDispatch) return static_cast<I*>(this);
    for (const InterfaceDesc* d = Desc; d != nullptr; d = d->base)
      if (riid == d->iid) return static_cast<I*>(this);
    return nullptr;
  }
};

// A live, non-aggregated object; it holds a module lock while it lives.
template <class T>
class ComObject final : public T {
 public:
  ComObject() { T::GetModule().Lock(); }
  ~ComObject() {
    this->m_dwRef = kFinalReleaseCount;
    this->FinalRelease();
    T::GetModule().Unlock();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    IUnknown* p = this->InterfaceFor(riid);
    *ppv = p;
    if (p == nullptr) return E_NOINTERFACE;
    p->AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return this->InternalAddRef(); }
  ULONG Release() override {
    const ULONG n = this->InternalRelease();
    if (n == 0) delete this;
    return n;
  }

  // Builds an object with a reference count of 0; E_OUTOFMEMORY when any part
  // of its construction runs out of memory.
  static HRESULT CreateInstance(ComObject** pp) {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    ComObject* obj = nullptr;
    try {
      obj = new ComObject();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    obj->InternalAddRef();  // keep it alive through FinalConstruct
    HRESULT hr;
    try {
      hr = obj->FinalConstruct();
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
    obj->InternalRelease();
    if (FAILED(hr)) {
      delete obj;
      return hr;
    }
    *pp = obj;
    return S_OK;
  }
};

// The object inside an aggregate: its IUnknown is the outer object's.
template <class T>
class ComContainedObject final : public T {
 public:
  explicit ComContainedObject(IUnknown* outer) { this->m_pOuterUnknown = outer; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->m_pOuterUnknown->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return this->m_pOuterUnknown->AddRef(); }
  ULONG Release() override { return this->m_pOuterUnknown->Release(); }
};

// The inner, non-delegating IUnknown of an aggregated object.
template <class T>
class ComAggObject final : public IUnknown {
 public:
  explicit ComAggObject(IUnknown* outer) : contained_(outer) { T::GetModule().Lock(); }
  ~ComAggObject() {
    refs_ = kFinalReleaseCount;
    contained_.FinalRelease();
    T::GetModule().Unlock();
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    IUnknown* p = contained_.InterfaceFor(riid);
    *ppv = p;
    if (p == nullptr) return E_NOINTERFACE;
    p->AddRef();  // counts on the outer object, which holds this one
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  T& Contained() { return contained_; }

  static HRESULT CreateInstance(IUnknown* outer, ComAggObject** pp) {
    if (pp == nullptr || outer == nullptr) return E_POINTER;
    *pp = nullptr;
    ComAggObject* obj = nullptr;
    try {
      obj = new ComAggObject(outer);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    HRESULT hr;
    try {
      hr = obj->contained_.FinalConstruct();
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
      delete obj;
      return hr;
    }
    *pp = obj;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{0};
  ComContainedObject<T> contained_;
};

// The class factory of T. An outer object may ask only for IUnknown.
template <class T>
class ComClassFactory final : public RefCountedObject<IClassFactory> {
 public:
  static HRESULT Create(IClassFactory** pp) {
    if (pp == nullptr) return E_POINTER;
    *pp = new (std::nothrow) ComClassFactory();
    return *pp ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    HRESULT hr;
    if (outer != nullptr) {
      ComAggObject<T>* agg = nullptr;
      hr = ComAggObject<T>::CreateInstance(outer, &agg);
      if (FAILED(hr)) return hr;
      agg->AddRef();
      hr = agg->QueryInterface(riid, ppv);
      agg->Release();
      return hr;
    }
    ComObject<T>* obj = nullptr;
    hr = ComObject<T>::CreateInstance(&obj);
    if (FAILED(hr)) return hr;
    obj->AddRef();
    hr = obj->QueryInterface(riid, ppv);
    obj->Release();  // a failed query leaves the count at 0 and destroys the object
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      T::GetModule().Lock();
    else
      T::GetModule().Unlock();
    return S_OK;
  }

 private:
  ComClassFactory() = default;
  ~ComClassFactory() override = default;
};

}  // namespace platform
