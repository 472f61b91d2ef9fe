#pragma once
// What Kestrin's objects need from their library: its lock count and its
// module handle (the module instance and resource module of every core).
#include "platform/com/ComObject.h"
#include "platform/core/Resources.h"

namespace Kestrin_tlb {

platform::ComModule& KestrinModule();
platform::ModuleHandle KestrinModuleHandle();

}  // namespace Kestrin_tlb
