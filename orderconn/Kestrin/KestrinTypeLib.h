#pragma once
// The compiled-in description of the Kestrin type library: the dual interface
// and the event dispinterface with their dispids and help strings, the coclass
// and the four enumerations.
#include "orderconn/Kestrin/Kestrin_tlb.h"
#include "platform/com/TypeDesc.h"

namespace Kestrin_tlb {

extern const platform::InterfaceDesc kIDunmarConnectionDesc;
extern const platform::InterfaceDesc kIDunmarConnectionEventsDesc;
extern const platform::TypeLibDesc kKestrinTypeLib;

}  // namespace Kestrin_tlb
