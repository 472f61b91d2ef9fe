#include "cardmods/ZelMPKCS11/ZelMPKCS11.h"

#include <dlfcn.h>

#include <new>
#include <string_view>
#include <vector>

#include "cardmods/ZelMPKCS11/ModuleSlotTable.h"
#include "cardmods/ZelPKCS11/ZelPKCS11.h"
#include "cardmods/common/CCryptoki.h"

#define ZEL_EXPORT __attribute__((visibility("default")))

namespace {

constexpr unsigned int kUnavailable = static_cast<unsigned int>(kCryptokiUnavailable);

ModuleSlotTable Modules;

// The module we last made current in ZelPKCS11, so that unsetting it does
// not leave ZelPKCS11 pointing at a destroyed object.
CCryptoki* SelectedModule = nullptr;

// Modules replaced in a reused slot are not freed (their library stays
// loaded for whoever still holds its entry points); they stay owned here.
std::vector<CCryptoki*>* ReplacedModules = nullptr;

// ZelPKCS11's token functions, taken from ZelPKCS11's own handle instead of
// bound by plain name: a PKCS#11 module that a program links earlier in the
// global scope exports the same C_* names and must never receive our calls.
// The object is found through setCryptoki, which we bind by its unique name.
CryptokiEntryTable LoadZelPkcs11Functions() {
  CryptokiEntryTable table;
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&setCryptoki), &info) == 0 || info.dli_fname == nullptr)
    return table;
  // Only a new reference to the loaded object; kept for the process's life.
  table.module = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (table.module == nullptr) return table;
#define ZEL_RESOLVE(name, params, args) \
  table.name = reinterpret_cast<decltype(table.name)>(dlsym(table.module, #name));
  ZEL_CRYPTOKI_FUNCTIONS(ZEL_RESOLVE)
#undef ZEL_RESOLVE
  return table;
}

const CryptokiEntryTable& ZelPkcs11() {
  static const CryptokiEntryTable table = LoadZelPkcs11Functions();
  return table;
}

template <typename Entry, typename... Args>
unsigned int Route(unsigned long moduleNumber, Entry CryptokiEntryTable::*function,
                   Args... args) {
  // Number 0 and empty slots reach ZelPKCS11 without a current module and
  // answer there; numbers beyond the table stop here.
  if (moduleNumber > ModuleSlotTable::kMaxModules) return kUnavailable;
  Entry entry = ZelPkcs11().*function;
  if (entry == nullptr) return kUnavailable;
  SelectedModule = Modules.ModuleAt(moduleNumber);
  setCryptoki(SelectedModule);
  return static_cast<unsigned int>(entry(args...));
}

}  // namespace

ZEL_EXPORT unsigned int M_setModule(char* libraryPath, unsigned long* moduleNumber) {
  if (moduleNumber == nullptr) return CKR_ARGUMENTS_BAD;
  const unsigned long number = Modules.LowestFreeNumber();
  if (number == 0) return CKR_GENERAL_ERROR;
  try {
    if (ReplacedModules == nullptr) ReplacedModules = new std::vector<CCryptoki*>;
    ReplacedModules->reserve(ReplacedModules->size() + 1);
    if (CCryptoki* replaced = Modules.Install(number, new CCryptoki(libraryPath)))
      ReplacedModules->push_back(replaced);
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
  *moduleNumber = number;
  return CKR_OK;
}

ZEL_EXPORT unsigned int M_UnsetModule(unsigned long moduleNumber) {
  if (!ModuleSlotTable::IsModuleNumber(moduleNumber)) return CKR_OK;
  if (Modules.IsInUse(moduleNumber)) return CKR_GENERAL_ERROR;
  CCryptoki* module = Modules.Release(moduleNumber);
  if (module == nullptr) return CKR_OK;
  if (module == SelectedModule) {
    setCryptoki(nullptr);
    SelectedModule = nullptr;
  }
  delete module;
  return CKR_OK;
}

#define ZEL_UNPAREN(...) __VA_ARGS__
// C_Finalize frees the slot for M_setModule whatever the library answered.
#define ZEL_DEFINE_ROUTED(name, params, args)                                                  \
  ZEL_EXPORT unsigned int M_##name ZEL_WITH_MODULE_NUMBER params {                             \
    const unsigned int rv = Route(moduleNumber, &CryptokiEntryTable::name, ZEL_UNPAREN args);  \
    if constexpr (std::string_view(#name) == "C_Finalize") Modules.MarkFinalized(moduleNumber); \
    return rv;                                                                                 \
  }
ZEL_CRYPTOKI_FUNCTIONS(ZEL_DEFINE_ROUTED)
#undef ZEL_DEFINE_ROUTED
#undef ZEL_UNPAREN
