// Parses arbitrary bytes as received records with every built-in parse
// layout, then renders them back through the matching render object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "orderconn/records/OrderconnResources.h"
#include "orderconn/records/TParseData.h"
#include "orderconn/records/TRenderData.h"

namespace {

// Holds one format per id, in the order of the list, built once and then shared by every input.
struct Layouts {
  std::vector<std::unique_ptr<UFC::TFixedFormat>> formats;
  Layouts() {
    const int ids[] = {21001, 21002, 21003, 21004, 22002, 22003, 22004, 22005, 22007, 22009, 22010,
                       23004, 23005, 23006, 23007, 23009, 23011, 23013, 23015, 24006, 24007, 24013};
    for (int id : ids) {
      const std::string name = "#" + std::to_string(id);
      const platform::ResourceEntry* entry = platform::FindModuleResource(OrderconnResourceModule(), name.c_str(), "INI");
      auto format = std::make_unique<UFC::TFixedFormat>();
      // An id without a resource still gets a format, left unloaded, so the list keeps its 22
      // entries and a selecting byte means the same layout: 25 % 22 = 3 picks 21004.
      if (entry != nullptr) format->LoadFromBytes(entry->data, entry->size);
      formats.push_back(std::move(format));
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Layouts layouts;
  if (size == 0) return 0;
  const UFC::TFixedFormat& format = *layouts.formats[data[0] % layouts.formats.size()];
  // For a one-byte input this points just past the data and the length is 0; no NUL ends the
  // bytes, so only the length bounds them.
  const char* line = reinterpret_cast<const char*>(data + 1);
  const int length = static_cast<int>(size - 1);

  UFC::TParseData parse;
  parse.SetFormat(&format);
  std::unique_ptr<UFC::TRecord> record = parse.Parse(line, length);
  if (record == nullptr) return 0;

  UFC::TRenderData render;
  render.SetFormat(&format);
  UFC::AnsiString value;
  // The record's values and the schema's settings share one index; the renderer is then filled by
  // name.
  for (int i = 0; i < record->FieldCount(); ++i) {
    record->GetValueAt(i, value);
    const UFC::TFieldSetting* setting = format.Schema().SettingAt(i);
    if (setting != nullptr) render.SetValue(setting->Name, value);
  }
  const UFC::AnsiString out = render.Render();
  // Holds however short or long the received record was.
  if (out.Length() != format.LineLength()) __builtin_trap();
  return 0;
}
