// Parses arbitrary bytes as a TMP extension record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "orderconn/records/TmpExtRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that any read past the end is caught.
  const std::vector<char> text(data, data + size);
  UFC::TmpExtRecord record;
  record.Parse(text.data(), static_cast<int>(text.size()));
  return 0;
}
