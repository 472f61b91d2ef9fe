#pragma once
#include <cstdint>

namespace platform {

// Milliseconds since an unspecified start, from the monotonic clock; wraps
// like the Windows tick count after about 49.7 days.
uint32_t GetTickCount();

}  // namespace platform
