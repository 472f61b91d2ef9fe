#pragma once
#include <cstddef>

// Module resources in place of the Win32 resource section: each library
// carries its resources as byte arrays generated at build time and registers
// them under its own module handle when it is loaded. Lookups go by type and
// name ("INI", "#21001"), as FindResource does.
namespace platform {

// The base address of a loaded image (shared library or program), the
// Linux counterpart of an HMODULE.
using ModuleHandle = const void*;

// The image that holds the given code or data address; null when unknown.
ModuleHandle ModuleOfAddress(const void* address);

struct ResourceEntry {
  const char* type;
  const char* name;
  const unsigned char* data;  // owned by the module; never freed
  std::size_t size;
};

// Adds a module's resources; an entry whose type and name are already
// registered for that module keeps the first one.
void RegisterModuleResources(ModuleHandle module, const ResourceEntry* entries, std::size_t count);

// Forgets every resource of a module; its arrays vanish when it is unloaded.
void UnregisterModuleResources(ModuleHandle module);

// The resource of the given name and type (both compared without regard to
// ASCII case, as Windows does), or null when the module has none.
const ResourceEntry* FindModuleResource(ModuleHandle module, const char* name, const char* type);

// Registers a table for the life of a static object: built when the module
// is loaded, destroyed when it is unloaded. The generated resource sources
// hold one of these.
class ModuleResourceTable {
 public:
  ModuleResourceTable(const ResourceEntry* entries, std::size_t count);
  ~ModuleResourceTable();
  ModuleResourceTable(const ModuleResourceTable&) = delete;
  ModuleResourceTable& operator=(const ModuleResourceTable&) = delete;

  ModuleHandle Module() const { return module_; }

 private:
  ModuleHandle module_;
  const ResourceEntry* entries_;
  std::size_t count_;
};

}  // namespace platform
