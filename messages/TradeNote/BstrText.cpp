/*
 * Converts between BSTRs and ANSI text by way of UTF-16, and gives report times a fixed width.
 */
#include "messages/TradeNote/BstrText.h"

#include "platform/core/CodePage.h"

namespace TradeNote_tlb {

using namespace platform;

std::string InString(BSTR value) {
  std::u16string_view text = BstrView(value);
  // Without a NUL, find returns npos and substr keeps the whole text.
  text = text.substr(0, text.find(u'\0'));  // a BSTR may hold NULs; the text ends at the first
  return Utf16ToAnsi(text);
}

HRESULT OutString(const char* text, BSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  // The result is already null here, so empty text succeeds without an allocation.
  if (text == nullptr || *text == '\0') return S_OK;
  const std::u16string wide = AnsiToUtf16(text);
  *value = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return *value ? S_OK : E_OUTOFMEMORY;
}

std::string FitTransactTime(const char* text) {
  std::string fitted(text != nullptr ? text : "000000000");
  // "093015123" becomes "09301512", "0930" becomes "09300000", and null gives eight zeros.
  fitted.resize(8, '0');
  return fitted;
}

}  // namespace TradeNote_tlb
