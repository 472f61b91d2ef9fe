#pragma once
#include "cardmods/common/CryptokiEntryTable.h"
#include "cardmods/common/CryptokiFunctions.h"

// The dispatch modules' own answer, beside the loaded library's: no current
// module, a library that did not load, or a library without the entry point.
inline constexpr CK_RV kCryptokiUnavailable = 0xFFFFFFFFUL;

// Modules are loaded with RTLD_DEEPBIND so that a module's references to its
// own exported C_* names (its function list, its calls to itself) bind to
// itself and not to ZelPKCS11's exports of the same names, which are in the
// global scope whenever a program links ZelPKCS11. The sanitizer runtimes
// refuse RTLD_DEEPBIND (it would bypass their interceptors), so sanitized
// builds load without it and lose that guard.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kCryptokiBindsModulesToThemselves = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kCryptokiBindsModulesToThemselves = false;
#else
inline constexpr bool kCryptokiBindsModulesToThemselves = true;
#endif
#else
inline constexpr bool kCryptokiBindsModulesToThemselves = true;
#endif

// One PKCS#11 library loaded at run time, with its entry points resolved by
// name on first use. Global namespace: the class name is part of the
// exported name of setCryptoki, and ZelPKCS11 and ZelMPKCS11 both compile it
// from this one definition (one creates objects, the other calls them).
class CCryptoki {
 public:
  // A library that cannot be loaded still makes a usable object whose
  // calls answer kCryptokiUnavailable.
  explicit CCryptoki(const char* libraryPath);
  ~CCryptoki();
  CCryptoki(const CCryptoki&) = delete;
  CCryptoki& operator=(const CCryptoki&) = delete;

#define ZEL_DECLARE_CALL(name, params, args) CK_RV name params;
  ZEL_CRYPTOKI_FUNCTIONS(ZEL_DECLARE_CALL)
#undef ZEL_DECLARE_CALL

 private:
  // Fills a cached entry on first use; a failed lookup is not cached, so the
  // next call tries again.
  template <typename Entry>
  bool Resolve(Entry& entry, const char* name);

  static void* ResolveEntryPoint(const char* name, const CryptokiEntryTable& table);

  CryptokiEntryTable* m_table;
};
