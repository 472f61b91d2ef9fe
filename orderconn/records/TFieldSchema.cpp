#include "orderconn/records/TFieldSchema.h"

#include <cstring>
#include <memory>

namespace UFC {

TFieldSchema::TFieldSchema() { settings_.SetOwns(1); }

TFieldSchema::~TFieldSchema() = default;

namespace {

uint32_t NameHash(const char* name, int length) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
  return h ^ (h >> 15);
}

}  // namespace

TFieldSetting* TFieldSchema::Lookup(const char* name, int length) const {
  if (byName_.empty()) return nullptr;
  const size_t mask = byName_.size() - 1;
  for (size_t i = NameHash(name, length) & mask;; i = (i + 1) & mask) {
    TFieldSetting* setting = byName_[i];
    if (setting == nullptr) return nullptr;
    if (setting->Name.Length() == length && (length == 0 || std::memcmp(setting->Name.c_str(), name, static_cast<size_t>(length)) == 0))
      return setting;
  }
}

void TFieldSchema::IndexInsert(TFieldSetting* setting) {
  size_t size = 16;
  while (size < static_cast<size_t>(settings_.Count()) * 2) size *= 2;
  if (size > byName_.size()) {
    // Rebuilt from every setting, the new one included.
    byName_.assign(size, nullptr);
    for (int i = 0; i < settings_.Count(); ++i) IndexInsert(settings_.Items(i));
    return;
  }
  const size_t mask = byName_.size() - 1;
  size_t i = NameHash(setting->Name.c_str(), setting->Name.Length()) & mask;
  while (byName_[i] != nullptr) i = (i + 1) & mask;
  byName_[i] = setting;
}

TFieldSetting* TFieldSchema::Find(const AnsiString& name, bool create) {
  TFieldSetting* setting = Lookup(name.c_str(), name.Length());
  if (setting != nullptr || !create) return setting;
  auto owned = std::make_unique<TFieldSetting>();
  owned->Index = settings_.Count();
  owned->Name = name;
  settings_.Add(owned.get());
  setting = owned.release();
  IndexInsert(setting);
  return setting;
}

const TFieldSetting* TFieldSchema::Find(const AnsiString& name) const { return Lookup(name.c_str(), name.Length()); }

int TFieldSchema::IndexOf(const AnsiString& name) const {
  const TFieldSetting* setting = Lookup(name.c_str(), name.Length());
  return setting != nullptr ? setting->Index : -1;
}

int TFieldSchema::IndexOf(const char* name) const {
  const size_t length = name == nullptr ? 0 : std::strlen(name);
  if (length > static_cast<size_t>(AnsiString::kMaxLength)) return -1;  // no field name is that long
  const TFieldSetting* setting = Lookup(name, static_cast<int>(length));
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
  byName_.clear();
  settings_.DeleteAll();
}

}  // namespace UFC
