#pragma once
#include <string>

namespace platform {

// The file of the module (the program or a shared library) that holds
// address, as an absolute path; for the main program the running program's
// own file, whatever name it was started by. Empty when unknown.
std::string ModuleFileOf(const void* address);
// The folder of that file; empty when unknown.
std::string ModuleFolderOf(const void* address);

}  // namespace platform
