#pragma once
#include "cardmods/common/CryptokiFunctions.h"

// What one CCryptoki holds of its loaded library: the module handle (null
// when loading failed) and one cached entry point per token function, each
// null until resolved.
struct CryptokiEntryTable {
  void* module = nullptr;
#define ZEL_ENTRY_SLOT(name, params, args) CK_RV(*name) params = nullptr;
  ZEL_CRYPTOKI_FUNCTIONS(ZEL_ENTRY_SLOT)
#undef ZEL_ENTRY_SLOT
};
