/*
 * Takes seconds and milliseconds from one clock reading, so both belong to the same instant.
 */
#include "platform/core/LocalTime.h"

namespace platform {

void GetLocalTimeMs(std::tm& local, int& milliseconds) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const time_t seconds = ts.tv_sec;
  local = std::tm{};
  localtime_r(&seconds, &local);
  milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
}

}  // namespace platform
