/*
 * Keeps one error object per thread and supplies the object that fills it. A failing member
 * creates an object, writes its texts through ICreateErrorInfo and stores it for the thread; the
 * code reporting the failure then takes it out through IErrorInfo, which leaves the slot empty.
 * Ownership follows reference counts: storing adds a reference, and taking out transfers it.
 */
#include "platform/com/ErrorInfo.h"

#include <atomic>
#include <new>

namespace platform {

namespace {

class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    // Both bases carry their own IUnknown, so the cast must pick one, and picking the same one
    // each time keeps the object's COM identity stable.
    if (riid == IID_IUnknown || riid == IID_IErrorInfo)
      *ppv = static_cast<IErrorInfo*>(this);
    else if (riid == IID_ICreateErrorInfo)
      *ppv = static_cast<ICreateErrorInfo*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because refs_ no longer exists after the delete.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT GetGUID(GUID* g) override {
    if (g == nullptr) return E_INVALIDARG;
    *g = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Copy(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return Copy(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Copy(helpFile_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID g) override {
    guid_ = g;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR text) override { return Store(source_, text); }
  HRESULT SetDescription(LPOLESTR text) override { return Store(description_, text); }
  HRESULT SetHelpFile(LPOLESTR text) override { return Store(helpFile_, text); }
  HRESULT SetHelpContext(DWORD ctx) override {
    helpContext_ = ctx;
    return S_OK;
  }

 private:
  ~ErrorObject() {
    SysFreeString(source_);
    SysFreeString(description_);
    SysFreeString(helpFile_);
  }
  // The caller owns the copy and frees it. A field that was never set gives a null BSTR with S_OK.
  static HRESULT Copy(BSTR from, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (from == nullptr) return S_OK;
    *out = SysAllocStringLen(from, SysStringLen(from));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT Store(BSTR& field, LPOLESTR text) {
    BSTR fresh = nullptr;
    // The new text is allocated before the old one is freed, so running out of memory leaves the
    // field as it was. Null text clears the field.
    if (text != nullptr && (fresh = SysAllocString(text)) == nullptr) return E_OUTOFMEMORY;
    SysFreeString(field);
    field = fresh;
    return S_OK;
  }

  // Starts at 1, the reference that CreateErrorInfo hands to its caller.
  std::atomic<ULONG> refs_{1};
  GUID guid_{};
  BSTR source_ = nullptr;
  BSTR description_ = nullptr;
  BSTR helpFile_ = nullptr;
  DWORD helpContext_ = 0;
};

// The thread's error object; released when the thread ends.
struct ThreadErrorSlot {
  IErrorInfo* info = nullptr;
  ~ThreadErrorSlot() {
    if (info) info->Release();
  }
};
thread_local ThreadErrorSlot tErrorSlot;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (out == nullptr) return E_INVALIDARG;
  auto* obj = new (std::nothrow) ErrorObject();
  *out = obj;
  return obj ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  // Taking the new reference before dropping the old one keeps the object alive when the same one
  // is set again.
  if (info) info->AddRef();
  IErrorInfo* old = tErrorSlot.info;
  tErrorSlot.info = info;
  if (old) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = tErrorSlot.info;
  // No AddRef here: the slot's reference moves to the caller, so a second call returns S_FALSE
  // until another error is set.
  tErrorSlot.info = nullptr;
  return *out ? S_OK : S_FALSE;
}

HRESULT SetErrorInfoText(REFGUID iid, const char16_t* source, const char16_t* description) {
  ICreateErrorInfo* create = nullptr;
  HRESULT hr = CreateErrorInfo(&create);
  if (FAILED(hr)) return hr;
  create->SetGUID(iid);
  create->SetSource(const_cast<LPOLESTR>(source));
  create->SetDescription(const_cast<LPOLESTR>(description));
  IErrorInfo* info = nullptr;
  hr = create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  if (SUCCEEDED(hr)) {
    // The count goes from 1 at creation to 2 after QueryInterface and 3 here; the two Release
    // calls below bring it back to 1, held by the thread's slot.
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
  return hr;
}

}  // namespace platform
