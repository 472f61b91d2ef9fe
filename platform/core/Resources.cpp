#include "platform/core/Resources.h"

#include <dlfcn.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

namespace platform {
namespace {

std::string UpperAscii(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Libraries load and unload on any thread, so the table sits beside its lock.
class Registry {
 public:
  void Add(ModuleHandle module, const ResourceEntry* entries, std::size_t count) {
    std::scoped_lock lock(mutex_);
    for (std::size_t i = 0; i < count; ++i) {
      Key key{module, UpperAscii(entries[i].type), UpperAscii(entries[i].name)};
      table_.emplace(std::move(key), &entries[i]);
    }
  }

  // Removes the module's entries; with a table given, only those of that table.
  void Remove(ModuleHandle module, const ResourceEntry* entries, std::size_t count) {
    std::scoped_lock lock(mutex_);
    for (auto it = table_.begin(); it != table_.end();) {
      const bool mine = std::get<0>(it->first) == module &&
                        (entries == nullptr || (!std::less<>{}(it->second, entries) && std::less<>{}(it->second, entries + count)));
      it = mine ? table_.erase(it) : std::next(it);
    }
  }

  const ResourceEntry* Find(ModuleHandle module, const char* name, const char* type) {
    std::scoped_lock lock(mutex_);
    auto it = table_.find(Key{module, UpperAscii(type), UpperAscii(name)});
    return it == table_.end() ? nullptr : it->second;
  }

 private:
  using Key = std::tuple<ModuleHandle, std::string, std::string>;
  std::mutex mutex_;
  std::map<Key, const ResourceEntry*> table_;
};

// Built on first use: generated tables register from static constructors of
// other libraries, whose order against ours is not fixed.
Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: tables unregister at exit
  return *registry;
}

}  // namespace

ModuleHandle ModuleOfAddress(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

void RegisterModuleResources(ModuleHandle module, const ResourceEntry* entries, std::size_t count) {
  if (entries == nullptr) return;
  TheRegistry().Add(module, entries, count);
}

void UnregisterModuleResources(ModuleHandle module) { TheRegistry().Remove(module, nullptr, 0); }

const ResourceEntry* FindModuleResource(ModuleHandle module, const char* name, const char* type) {
  if (name == nullptr || type == nullptr) return nullptr;
  return TheRegistry().Find(module, name, type);
}

ModuleResourceTable::ModuleResourceTable(const ResourceEntry* entries, std::size_t count)
    : module_(ModuleOfAddress(entries)), entries_(entries), count_(count) {
  RegisterModuleResources(module_, entries_, count_);
}

ModuleResourceTable::~ModuleResourceTable() { TheRegistry().Remove(module_, entries_, count_); }

}  // namespace platform
