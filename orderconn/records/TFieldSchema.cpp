#include "orderconn/records/TFieldSchema.h"

#include <cstring>
#include <memory>

namespace UFC {

TFieldSchema::TFieldSchema() { settings_.SetOwns(1); }

TFieldSchema::~TFieldSchema() = default;

namespace {

// Field names are short: from eight characters on, the first and the last
// eight (overlapping when fewer than sixteen) are read as two words, so that
// a look-up by name costs no loop over its bytes. Names alike in both words
// and in length only share a probe sequence.
uint32_t NameHash(const char* name, int length) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(length);
  if (length >= 8) {
    uint64_t first;
    uint64_t last;
    std::memcpy(&first, name, 8);
    std::memcpy(&last, name + length - 8, 8);
    h = (h ^ first) * 0xFF51AFD7ED558CCDull;
    h = (h ^ (h >> 32) ^ last) * 0xC4CEB9FE1A85EC53ull;
  } else {
    for (int i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 0xFF51AFD7ED558CCDull;
  }
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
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
