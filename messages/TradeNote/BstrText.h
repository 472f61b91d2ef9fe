#pragma once
// The string conversions of every TradeNote string member: BSTRs on the
// automation side, 8-bit text in the system's ANSI code page inside.
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"

#include <string>

namespace TradeNote_tlb {

// The text up to the BSTR's first NUL in the ANSI code page; characters the code
// page lacks become its default character. A null BSTR is the empty text.
std::string InString(platform::BSTR value);
// A new BSTR of the text, owned by the caller; a null or empty text gives the
// null BSTR. E_POINTER for a null result pointer, E_OUTOFMEMORY when allocation fails.
platform::HRESULT OutString(const char* text, platform::BSTR* value);

// An execution report's transaction time fitted to exactly 8 characters,
// cut or padded on the right with "0".
std::string FitTransactTime(const char* text);

}  // namespace TradeNote_tlb
