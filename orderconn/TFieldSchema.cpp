/*
 * Holds a layout's fields twice: a list in field order that owns the settings, and a map by name
 * that points at the same objects. Each setting's Index is its place in the list, so a number
 * found by name also works for the numbered lookups.
 */
#include "orderconn/TFieldSchema.h"

#include <memory>

namespace UFC {

TFieldSchema::TFieldSchema() { settings_.SetOwns(1); }

TFieldSchema::~TFieldSchema() = default;

TFieldSetting* TFieldSchema::Find(const AnsiString& name, bool create) {
  TFieldSetting* setting = byName_.Get(name);
  if (setting != nullptr || !create) return setting;
  auto owned = std::make_unique<TFieldSetting>();
  // The count before the add is the new field's place: 0 for the first, 1 for the second.
  owned->Index = settings_.Count();
  owned->Name = name;
  settings_.Add(owned.get());
  setting = owned.release();
  byName_.Put(name, setting);
  return setting;
}

const TFieldSetting* TFieldSchema::Find(const AnsiString& name) const { return byName_.Get(name); }

int TFieldSchema::IndexOf(const AnsiString& name) const {
  const TFieldSetting* setting = byName_.Get(name);
  return setting != nullptr ? setting->Index : -1;
}

int TFieldSchema::TypeOf(int index) const {
  const TFieldSetting* setting = settings_.Items(index);
  return setting != nullptr ? setting->Type : TFieldSetting::kText;
}

AnsiString TFieldSchema::DefaultOf(int index) const {
  const TFieldSetting* setting = settings_.Items(index);
  return setting != nullptr ? setting->Default : AnsiString();
}

void TFieldSchema::Clear() {
  // The map is emptied first, since its pointers lead to the settings deleted next.
  byName_.Clear();
  settings_.DeleteAll();
}

}  // namespace UFC
