#pragma once
#include <ctime>

namespace platform {

// The current local time, broken down, with its milliseconds (0 to 999).
void GetLocalTimeMs(std::tm& local, int& milliseconds);

}  // namespace platform
