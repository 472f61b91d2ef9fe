#pragma once
#include "platform/com/ComObject.h"

namespace TradeNote_tlb {

// The library's count of live objects and locked class factories.
platform::ComModule& TradeNoteModule();

}  // namespace TradeNote_tlb
