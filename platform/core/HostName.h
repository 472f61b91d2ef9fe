#pragma once
#include <string>

namespace platform {

// The host's name as the system reports it; false when it cannot be read.
bool GetHostName(std::string& name);

}  // namespace platform
