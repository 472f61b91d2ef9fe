#pragma once
// BSTR: UTF-16 text preceded by its 32-bit byte length and followed by a NUL.
// The allocator lives in the one platform library, so any module may free
// what another allocated.
#include "platform/com/ComTypes.h"

#include <string>
#include <string_view>

namespace platform {

using BSTR = OLECHAR*;

// Null when out of memory.
BSTR SysAllocString(const OLECHAR* text);
// Copies len characters (embedded NULs included); a null text leaves them zero.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
// A BSTR whose payload is len bytes copied from data (zeroed when data is null).
BSTR SysAllocStringByteLen(const char* data, UINT len);
// Replaces *bstr with a copy of text; FALSE (and *bstr untouched) when out of memory.
BOOL SysReAllocString(BSTR* bstr, const OLECHAR* text);
BOOL SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT len);
void SysFreeString(BSTR bstr);
// Characters, embedded NULs included; 0 for a null BSTR.
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

// Helpers for the layer's own code and tests.
BSTR SysAllocStringUtf8(std::string_view utf8);
inline std::u16string_view BstrView(BSTR bstr) { return {bstr ? bstr : u"", SysStringLen(bstr)}; }

}  // namespace platform
