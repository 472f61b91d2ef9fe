/*
 * Resolves automation names and dispids against constant interface tables and runs the member
 * found. A caller first turns a name into a dispid, then passes that dispid with its invoke flags;
 * the member is looked up from the most derived interface towards its bases and called through the
 * invoker stored in its entry. Failures of the arguments go back unchanged, while failures of the
 * member are reported as an exception filled from the thread's error object.
 */
#include "platform/com/TypeDesc.h"

#include "platform/com/ComString.h"
#include "platform/com/ErrorInfo.h"

#include <new>

namespace platform {

namespace {

// Folds only A-Z, so other bytes must match exactly. The loop ends at b's terminator, and the
// final length test rejects a longer a: "OrderQtyX" against "OrderQty" stops at i = 8 with size 9.
bool SameNameIgnoringCase(std::string_view a, const char* b) {
  size_t i = 0;
  for (; b[i] != '\0'; ++i) {
    if (i >= a.size()) return false;
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return i == a.size();
}

bool KindMatches(INVOKEKIND kind, WORD flags) {
  // Tested first, so flags that mix a put with a get match setters only.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
    return kind == INVOKE_PROPERTYPUT || kind == INVOKE_PROPERTYPUTREF;
  // A property read may be asked for as a method call and the other way round.
  if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) return kind == INVOKE_FUNC || kind == INVOKE_PROPERTYGET;
  return false;
}

}  // namespace

const MemberDesc* FindMember(const InterfaceDesc& desc, DISPID dispid, WORD flags) {
  for (const InterfaceDesc* d = &desc; d != nullptr; d = d->base) {
    // An exact kind first: a method call prefers the method, a read the getter.
    const INVOKEKIND preferred = (flags & DISPATCH_METHOD)        ? INVOKE_FUNC
                                 : (flags & DISPATCH_PROPERTYGET) ? INVOKE_PROPERTYGET
                                 : (flags & DISPATCH_PROPERTYPUT) ? INVOKE_PROPERTYPUT
                                                                  : INVOKE_PROPERTYPUTREF;
    // Two passes per level make the result independent of table order. A looser match in a derived
    // interface still wins over an exact one in its base, because the base is searched only when
    // both passes fail.
    for (const MemberDesc& m : d->members)
      if (m.dispid == dispid && m.kind == preferred) return &m;
    for (const MemberDesc& m : d->members)
      if (m.dispid == dispid && KindMatches(m.kind, flags)) return &m;
  }
  return nullptr;
}

HRESULT DispGetIDsOfNames(const InterfaceDesc& desc, LPOLESTR* names, UINT count, DISPID* ids) {
  if (count == 0) return S_OK;
  if (names == nullptr || ids == nullptr) return E_POINTER;
  const std::string wanted = Utf8FromUtf16(names[0]);
  ids[0] = DISPID_UNKNOWN;
  for (const InterfaceDesc* d = &desc; d != nullptr && ids[0] == DISPID_UNKNOWN; d = d->base)
    for (const MemberDesc& m : d->members)
      if (SameNameIgnoringCase(wanted, m.name)) {
        // The break leaves only the inner loop; the outer one stops because ids[0] is now set.
        ids[0] = m.dispid;
        break;
      }
  // Named parameters are not offered.
  for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  // With two names and a known first one, the call reports DISP_E_UNKNOWNNAME, yet ids[0] holds
  // the member's dispid and ids[1] is DISPID_UNKNOWN.
  return ids[0] == DISPID_UNKNOWN || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT DispInvoke(const InterfaceDesc& desc, IDispatch* self, DISPID dispid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  if (params != nullptr && params->cNamedArgs > 0) {
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // A put may label its new value with DISPID_PROPERTYPUT; that is the one named argument
    // accepted.
    if (!put || params->cNamedArgs != 1 || params->rgdispidNamedArgs == nullptr ||
        params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return DISP_E_NONAMEDARGS;
  }
  const MemberDesc* member = FindMember(desc, dispid, flags);
  if (member == nullptr || member->invoke == nullptr) return DISP_E_MEMBERNOTFOUND;
  if (result != nullptr) VariantInit(result);

  bool memberFailed = false;
  HRESULT hr;
  try {
    hr = member->invoke(self, params, result, argErr, memberFailed);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
    memberFailed = true;
  } catch (...) {
    hr = E_UNEXPECTED;  // a C++ exception never crosses the automation boundary
    memberFailed = true;
  }
  // With memberFailed false, a failed hr concerns the arguments, and the caller needs that code
  // together with argErr.
  if (!memberFailed || SUCCEEDED(hr)) return hr;

  if (excepInfo != nullptr) {
    *excepInfo = EXCEPINFO{};
    excepInfo->scode = hr;
    IErrorInfo* info = nullptr;
    // The call empties the thread's slot and hands over its reference, hence the Release below.
    if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
      info->GetSource(&excepInfo->bstrSource);
      info->GetDescription(&excepInfo->bstrDescription);
      info->GetHelpFile(&excepInfo->bstrHelpFile);
      info->GetHelpContext(&excepInfo->dwHelpContext);
      info->Release();
    }
  }
  return DISP_E_EXCEPTION;
}

}  // namespace platform
