/*
 * Converts GUIDs to and from text, with the UTF-16 functions built on the narrow formatter and
 * parser.
 */
#include "platform/com/Guid.h"

#include "platform/com/ComString.h"
#include "platform/com/HResult.h"

#include <cstdio>

namespace platform {

std::string GuidToString(REFGUID g) {
  // The text takes 38 characters plus the terminator, 39 of the 40 bytes.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax) {
  const std::string text = GuidToString(guid);
  // A buffer of fewer than 39 units is left untouched; on success the returned 39 counts the
  // terminator.
  if (buffer == nullptr || cchMax < static_cast<int>(text.size()) + 1) return 0;
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<OLECHAR>(text[i]);
  buffer[text.size()] = 0;
  return static_cast<int>(text.size()) + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  if (text == nullptr) {
    *clsid = CLSID_NULL;
    return S_OK;
  }
  const auto g = ParseGuid(Utf8FromUtf16(text));
  // Malformed text leaves *clsid unchanged.
  if (!g) return CO_E_CLASSSTRING;
  *clsid = *g;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  const HRESULT hr = CLSIDFromString(text, iid);
  // Only the malformed-text code is translated; null text still yields the zero IID and S_OK.
  return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

}  // namespace platform
