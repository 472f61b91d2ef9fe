// qxregsvr: registers an in-process automation server library in the
// registry (the role of regsvr32): loads it and calls its DllRegisterServer,
// or with -u its DllUnregisterServer. The registry is the one QX_REGISTRY_DIR
// names, as for every program of this system.
//
//   qxregsvr [-u] LIBRARY
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

using ServerEntry = int (*)();  // HRESULT (*)()

int main(int argc, char** argv) {
  bool unregister = false;
  const char* path = nullptr;
  int libraries = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0) {
      unregister = true;
    } else {
      path = argv[i];
      ++libraries;
    }
  }
  if (libraries != 1) {
    std::fprintf(stderr, "usage: qxregsvr [-u] LIBRARY\n");
    return 2;
  }
  // A path without a slash would make dlopen search the library path.
  std::string file = path;
  if (file.find('/') == std::string::npos) file = "./" + file;
  void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "qxregsvr: cannot load %s: %s\n", path, ::dlerror());
    return 1;
  }
  const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto entry = reinterpret_cast<ServerEntry>(::dlsym(library, entryName));
  if (entry == nullptr) {
    std::fprintf(stderr, "qxregsvr: %s has no %s\n", path, entryName);
    ::dlclose(library);
    return 1;
  }
  const int hr = entry();
  ::dlclose(library);
  if (hr < 0) {
    std::fprintf(stderr, "qxregsvr: %s of %s failed: 0x%08X\n", entryName, path, static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("qxregsvr: %s of %s succeeded\n", entryName, path);
  return 0;
}
