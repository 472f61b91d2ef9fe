/*
 * Turns fixed-format record lines into named fields and back, by layouts held in a map under their
 * numbers. The constructor fills the map and the const methods only read it. Lookups all go
 * through Find, so an ID that did not load yields null, 0, false or an empty text rather than an
 * exception. Decode and Render build their own parser or renderer on each call, so calls share
 * nothing but the layouts.
 */
#include "gateway/GatewayLayouts.h"

#include "orderconn/records/OrderconnResources.h"
#include "orderconn/records/TParseData.h"
#include "orderconn/records/TRecord.h"
#include "orderconn/records/TRenderData.h"
#include "orderconn/records/TResource.h"

namespace gateway {

namespace {

constexpr int kLayoutIds[] = {21001, 21002, 21003, 21004, 22001, 22002, 22003, 22004, 22005, 22006, 22007,
                              22008, 22009, 22010, 23001, 23002, 23003, 23004, 23005, 23006, 23007, 23008,
                              23009, 23010, 23011, 23012, 23013, 23014, 23015, 24001, 24002, 24003, 24004,
                              24005, 24006, 24007, 24008, 24009, 24010, 24011, 24012, 24013};

}  // namespace

GatewayLayouts::GatewayLayouts() {
  for (int id : kLayoutIds) {
    // The number becomes a textual resource name: 21001 is looked up as "#21001".
    const std::string name = "#" + std::to_string(id);
    try {
      UFC::TResource resource(OrderconnResourceModule(), name.c_str(), "INI");
      auto layout = std::make_unique<UFC::TFixedFormat>();
      // A layout without fields is dropped like one that fails to load, so a non-null Find result
      // has at least one field.
      if (layout->LoadFromBytes(resource.Data(), static_cast<size_t>(resource.Size())) && layout->FieldCount() > 0)
        layouts_[id] = std::move(layout);
    } catch (...) {
      // A missing resource leaves its layout out: orders of it are refused.
    }
  }
}

const GatewayLayouts& GatewayLayouts::Shared() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const GatewayLayouts layouts;
  return layouts;
}

const UFC::TFixedFormat* GatewayLayouts::Find(int id) const {
  auto it = layouts_.find(id);
  // The map keeps ownership; the pointer is valid only as long as this object lives.
  return it == layouts_.end() ? nullptr : it->second.get();
}

int GatewayLayouts::LineLength(int id) const {
  const auto* layout = Find(id);
  return layout == nullptr ? 0 : layout->LineLength();
}

bool GatewayLayouts::Decode(int id, const std::string& record, RecordFields& out) const {
  // Cleared before any check, so a failed call leaves no fields of an earlier record behind.
  out.clear();
  const auto* layout = Find(id);
  if (layout == nullptr) return false;
  UFC::TParseData parser;
  if (!parser.SetFormat(layout)) return false;
  auto parsed = parser.Parse(record.data(), static_cast<int>(record.size()));
  if (parsed == nullptr) return false;
  const auto& schema = layout->Schema();
  UFC::AnsiString value;
  for (int i = 0; i < schema.FieldCount(); ++i) {
    const auto* setting = schema.SettingAt(i);
    // Skipped settings make `out` shorter than the schema, so match fields by name, not by index.
    if (setting == nullptr) continue;
    parsed->GetValueAt(i, value);
    out.emplace_back(UFC::SafeStr(setting->Name), std::string(UFC::SafeStr(value), static_cast<size_t>(value.Length())));
  }
  return true;
}

std::string GatewayLayouts::Render(int id, const std::map<std::string, std::string>& values) const {
  const auto* layout = Find(id);
  if (layout == nullptr) return {};
  UFC::TRenderData renderer;
  if (!renderer.SetFormat(layout)) return {};
  renderer.Clear();
  for (const auto& [name, value] : values)
    renderer.SetValue(UFC::AnsiString(name.c_str()), UFC::AnsiString(value.data(), static_cast<int>(value.size())));
  const UFC::AnsiString line = renderer.Render();
  return std::string(UFC::SafeStr(line), static_cast<size_t>(line.Length()));
}

std::string GatewayLayouts::DefaultOf(int id, const std::string& field) const {
  const auto* layout = Find(id);
  if (layout == nullptr) return {};
  const auto* setting = layout->Schema().Find(UFC::AnsiString(field.c_str()));
  // An empty result does not tell an unknown layout or field from an empty default.
  return setting == nullptr ? std::string() : std::string(UFC::SafeStr(setting->Default));
}

}  // namespace gateway
