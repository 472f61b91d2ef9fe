// Loads arbitrary bytes as layout INI text, then renders and parses with it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "orderconn/records/TParseData.h"
#include "orderconn/records/TRenderData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UFC::TFixedFormat format;
  format.LoadFromBytes(data, size);
  // The format keeps a field count beside its schema's; the loop below indexes the schema by it,
  // so the two must agree for any input.
  if (format.FieldCount() != format.Schema().FieldCount()) __builtin_trap();

  UFC::TRenderData render;
  if (render.SetFormat(&format)) {
    for (int i = 0; i < format.FieldCount(); ++i) render.SetValue(format.Schema().SettingAt(i)->Name, "-123456789");
    const UFC::AnsiString line = render.Render();
    // Whatever the values' widths, a rendered line has exactly the layout's length.
    if (line.Length() != format.LineLength()) __builtin_trap();
  }
  UFC::TParseData parse;
  if (parse.SetFormat(&format)) {
    // Half a line: a LineLength of 9 gives 4 digits, so the record ends early.
    const std::string line(static_cast<size_t>(format.LineLength()) / 2, '7');
    parse.Parse(line.c_str(), static_cast<int>(line.size()));
  }
  return 0;
}
