#include "cardmods/ZelPKCS11/ZelPKCS11.h"

#include <new>
#include <vector>

#define ZEL_EXPORT __attribute__((visibility("default")))

namespace {

// The module of every exported token function. Plain process-wide state
// without a lock: callers serialise their calls.
CCryptoki* CurrentCryptoki = nullptr;

// setModule's objects live until the process ends. They stay listed here,
// never freed, so they remain owned after setCryptoki replaced them.
std::vector<CCryptoki*>* SetModuleObjects = nullptr;

}  // namespace

ZEL_EXPORT unsigned long setModule(char* libraryPath) {
  if (CurrentCryptoki != nullptr) return CKR_OK;
  try {
    if (SetModuleObjects == nullptr) SetModuleObjects = new std::vector<CCryptoki*>;
    SetModuleObjects->reserve(SetModuleObjects->size() + 1);
    CurrentCryptoki = new CCryptoki(libraryPath);
    SetModuleObjects->push_back(CurrentCryptoki);
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
  return CKR_OK;
}

ZEL_EXPORT unsigned long setCryptoki(CCryptoki* cryptoki) {
  CurrentCryptoki = cryptoki;
  return CKR_OK;
}

#define ZEL_DEFINE_EXPORT(name, params, args)                                       \
  extern "C" ZEL_EXPORT CK_RV name params {                                         \
    CCryptoki* cryptoki = CurrentCryptoki;                                          \
    return cryptoki == nullptr ? kCryptokiUnavailable : cryptoki->name args;        \
  }
ZEL_CRYPTOKI_FUNCTIONS(ZEL_DEFINE_EXPORT)
#undef ZEL_DEFINE_EXPORT
