#include "platform/core/ModuleFile.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

namespace platform {

std::string ModuleFileOf(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (address == nullptr || ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return {};
  }
  // The main program has no name of its own in the loader's list (dladdr
  // would answer argv[0], which need not name a file from here).
  if (map->l_name == nullptr || map->l_name[0] == '\0') {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<size_t>(n));
  }
  char resolved[PATH_MAX];
  if (::realpath(map->l_name, resolved) == nullptr) return {};
  return resolved;
}

std::string ModuleFolderOf(const void* address) {
  const std::string file = ModuleFileOf(address);
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

}  // namespace platform
