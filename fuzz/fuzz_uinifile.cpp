// Loads arbitrary bytes as an INI file and looks a few keys up.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/UiniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char tmpl[] = "/tmp/qx_fuzz_ini_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  UFC::UiniFile ini(path.c_str(), 1);
  UFC::AnsiString out;
  ini.GetValue("FixedFormatConfig", "LineLength", out);
  for (int i = 0; i < ini.Sections().Count(); ++i) ini.Sections().Items(i)->GetValue("Size", out);
  return 0;
}
