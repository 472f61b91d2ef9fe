#pragma once
// ZelMPKCS11's exports, C++ linkage: their exported names are the mangled
// forms of these signatures. Every token function takes the module number
// that M_setModule handed out before the standard PKCS#11 arguments.
#include "cardmods/common/CryptokiFunctions.h"

unsigned int M_setModule(char* libraryPath, unsigned long* moduleNumber);
unsigned int M_UnsetModule(unsigned long moduleNumber);

#define ZEL_WITH_MODULE_NUMBER(...) (unsigned long moduleNumber, __VA_ARGS__)
#define ZEL_DECLARE_ROUTED(name, params, args) unsigned int M_##name ZEL_WITH_MODULE_NUMBER params;
ZEL_CRYPTOKI_FUNCTIONS(ZEL_DECLARE_ROUTED)
#undef ZEL_DECLARE_ROUTED
