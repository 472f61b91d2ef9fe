// Parses arbitrary bytes as a name/value body and writes it back.
#include <cstddef>
#include <cstdint>

#include "orderconn/records/NameValueMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const UFC::AnsiString body(reinterpret_cast<const char*>(data), size > 65535 ? 65535 : static_cast<int>(size));
  UFC::NameValueMessage message("|\n");
  message.Parse(body);
  UFC::AnsiString value;
  for (int i = 0; i < message.Pairs().Count(); ++i) message.Get(message.Pairs().Item(i), value);
  message.Set("cmd", "0");
  message.SetDouble("spx", 1.5);
  message.ToString();
  return 0;
}
