// Loads arbitrary bytes as an INI file and looks a few keys up.
#include <cstddef>
#include <cstdint>

#include "foundation/config/UiniFile.h"
#include "platform/core/MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // In memory, so nothing is left behind in /tmp.
  const platform::MemoryFile file(data, size);
  if (!file.IsOpen()) return 0;
  UFC::UiniFile ini(file.Path(), 1);
  UFC::AnsiString out;
  ini.GetValue("FixedFormatConfig", "LineLength", out);
  for (int i = 0; i < ini.Sections().Count(); ++i) ini.Sections().Items(i)->GetValue("Size", out);
  return 0;
}
