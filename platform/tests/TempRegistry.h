#pragma once
// Points the registry at a fresh temporary folder for one test.
#include <cstdlib>
#include <filesystem>
#include <string>

struct TempRegistry {
  TempRegistry() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qxreg.XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    ::setenv("QX_REGISTRY_DIR", dir.c_str(), 1);
  }
  ~TempRegistry() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};
