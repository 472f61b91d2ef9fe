/*
 * Reads into a zeroed buffer with a spare last byte, so the name is terminated even when cut.
 */
#include "platform/core/HostName.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace platform {

bool GetHostName(std::string& name) {
  char buffer[HOST_NAME_MAX + 2] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return false;
  buffer[sizeof buffer - 1] = '\0';
  name.assign(buffer, std::strlen(buffer));
  return true;
}

}  // namespace platform
