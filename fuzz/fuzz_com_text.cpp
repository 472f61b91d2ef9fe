// Texts that reach the COM layer from outside: GUIDs read from the registry,
// UTF-8 names and paths, automation arguments coerced from BSTRs, and the
// code-page conversions of the automation servers' string members.
#include "platform/com/ComString.h"
#include "platform/com/Guid.h"
#include "platform/com/Variant.h"
#include "platform/core/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto g = ParseGuid(text)) {
    if (ParseGuid(GuidToString(*g)) != g) __builtin_trap();  // the text form round-trips
  }
  const std::u16string wide = Utf16FromUtf8(text);
  (void)Utf8FromUtf16(wide);

  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  src.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  const VARTYPE targets[] = {VT_I1, VT_UI1, VT_I2, VT_I4, VT_UI4, VT_I8, VT_UI8, VT_R4, VT_R8, VT_BOOL, VT_BSTR};
  for (VARTYPE vt : targets) {
    VARIANT dst;
    VariantInit(&dst);
    VariantChangeType(&dst, &src, VARIANT_ALPHABOOL, vt);
    VariantClear(&dst);
  }
  VariantClear(&src);

  // A string member's BSTR as raw UTF-16 units (lone surrogates included) into
  // code page 950 text, and text from a received tree back into a BSTR.
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
  (void)AnsiToUtf16(Utf16ToAnsi(units, 950), 950);
  (void)AnsiToUtf16(text, 950);
  return 0;
}
