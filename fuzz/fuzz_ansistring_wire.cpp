// Reads strings in their wire form until the input runs out or is refused.
#include <cstddef>
#include <cstdint>

#include "foundation/text/AnsiString.h"
#include "foundation/io/Exception.h"
#include "foundation/io/MemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  UFC::MemoryStream stream(static_cast<int>(size), static_cast<int>(size));
  for (size_t i = 0; i < size; ++i) stream.Data()[i] = data[i];
  try {
    while (stream.Position() < stream.Size()) {
      UFC::AnsiString s;
      s.ReadFrom(stream);
      UFC::MemoryStream out;
      s.WriteTo(out);
      (void)s.Hash();
      (void)s.ToDouble();
    }
  } catch (const UFC::Exception&) {
  }
  return 0;
}
