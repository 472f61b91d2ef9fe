#include "cardmods/common/CCryptoki.h"

#include <dlfcn.h>

namespace {

constexpr int kModuleOpenFlags =
    RTLD_NOW | RTLD_LOCAL | (kCryptokiBindsModulesToThemselves ? RTLD_DEEPBIND : 0);

// Load address of the object that holds this code (ZelPKCS11 for every call
// operation that runs), so that an entry point leading back into it is refused.
const void* OwnObjectBase() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&OwnObjectBase), &info) == 0) return nullptr;
  return info.dli_fbase;
}

}  // namespace

CCryptoki::CCryptoki(const char* libraryPath) : m_table(new CryptokiEntryTable) {
  // dlopen of a null or empty name answers the main program, whose scope may
  // hold our own exports: treat both as a library that did not load.
  if (libraryPath != nullptr && libraryPath[0] != '\0')
    m_table->module = dlopen(libraryPath, kModuleOpenFlags);
}

CCryptoki::~CCryptoki() {
  if (m_table->module != nullptr) dlclose(m_table->module);
  delete m_table;
}

void* CCryptoki::ResolveEntryPoint(const char* name, const CryptokiEntryTable& table) {
  void* entry = dlsym(table.module, name);
  if (entry == nullptr) return nullptr;
  // A library that is ZelPKCS11 itself, or one that only reaches ZelPKCS11's
  // exports through its dependencies, would forward to the current module
  // again without end; such an entry counts as missing.
  Dl_info info{};
  if (dladdr(entry, &info) != 0 && info.dli_fbase == OwnObjectBase()) return nullptr;
  return entry;
}

template <typename Entry>
bool CCryptoki::Resolve(Entry& entry, const char* name) {
  if (m_table->module == nullptr) {
    entry = nullptr;
    return false;
  }
  if (entry == nullptr) entry = reinterpret_cast<Entry>(ResolveEntryPoint(name, *m_table));
  return entry != nullptr;
}

#define ZEL_DEFINE_CALL(name, params, args)                              \
  CK_RV CCryptoki::name params {                                         \
    if (!Resolve(m_table->name, #name)) return kCryptokiUnavailable;     \
    return m_table->name args;                                           \
  }
ZEL_CRYPTOKI_FUNCTIONS(ZEL_DEFINE_CALL)
#undef ZEL_DEFINE_CALL
