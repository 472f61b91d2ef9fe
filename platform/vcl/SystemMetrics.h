#pragma once
// Frame metrics of our own: there is no system frame to measure on a
// frameless Qt window, so these stand in until pictures replace them.
#include <cstdint>

namespace Vcl {

constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

constexpr int32_t GetSystemMetrics(int index) {
  switch (index) {
    case SM_CYCAPTION: return 23;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

}  // namespace Vcl
