// A small PKCS#11 module for the dispatch modules' tests: it shows what a
// real token cannot, such as the exact byte a caller passed, a library
// without the vendor entry points, and a module whose function list is made
// of its own exported symbols (so that symbol interposition would show).
//
// Variants (compile definitions): PROBE_TOKEN_VENDOR adds the vendor pair;
// PROBE_TOKEN_BROKEN makes the library fail to load (an unresolved symbol).
#include <algorithm>
#include <cstring>

#include "cardmods/common/CryptokiFunctions.h"

#ifndef PROBE_TOKEN_NAME
#define PROBE_TOKEN_NAME "ProbeToken"
#endif

#ifdef PROBE_TOKEN_BROKEN
extern "C" void probe_token_missing_dependency();
#endif

namespace {

void Pad(unsigned char* field, size_t size, const char* text) {
  std::memset(field, ' ', size);
  std::memcpy(field, text, std::min(size, std::strlen(text)));
}

// Every function the probe does not show anything with.
struct ProbeDefaults {
#define PROBE_DEFAULT(name, params, args) \
  static CK_RV name params { return CKR_FUNCTION_NOT_SUPPORTED; }
  ZEL_CRYPTOKI_STANDARD_FUNCTIONS(PROBE_DEFAULT)
#undef PROBE_DEFAULT
};

struct Probe : ProbeDefaults {
  static CK_RV C_Initialize(CK_VOID_PTR) {
#ifdef PROBE_TOKEN_BROKEN
    probe_token_missing_dependency();
#endif
    return CKR_OK;
  }

  static CK_RV C_Finalize(CK_VOID_PTR) { return CKR_OK; }

  static CK_RV C_GetInfo(CK_INFO_PTR pInfo) {
    if (pInfo == nullptr) return CKR_ARGUMENTS_BAD;
    std::memset(pInfo, 0, sizeof *pInfo);
    pInfo->cryptokiVersion = {2, 40};
    Pad(pInfo->manufacturerID, sizeof pInfo->manufacturerID, "Qunx probe");
    Pad(pInfo->libraryDescription, sizeof pInfo->libraryDescription, PROBE_TOKEN_NAME);
    pInfo->libraryVersion = {1, 0};
    return CKR_OK;
  }

  // Filled from the exported symbols, as many real modules do: each address
  // is bound by the dynamic linker like any outside reference.
  static CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR ppFunctionList) {
    static CK_FUNCTION_LIST list;
    if (ppFunctionList == nullptr) return CKR_ARGUMENTS_BAD;
    list.version = {2, 40};
#define PROBE_LIST_ENTRY(name, params, args) list.name = &::name;
    ZEL_CRYPTOKI_STANDARD_FUNCTIONS(PROBE_LIST_ENTRY)
#undef PROBE_LIST_ENTRY
    *ppFunctionList = &list;
    return CKR_OK;
  }

  // Answers the tokenPresent byte it received as the count, so that a caller
  // sees whether the byte arrived unchanged.
  static CK_RV C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR, CK_ULONG_PTR pulCount) {
    if (pulCount == nullptr) return CKR_ARGUMENTS_BAD;
    *pulCount = tokenPresent;
    return CKR_OK;
  }

  // A fixed pattern, so that a caller sees which library answered.
  static CK_RV C_GenerateRandom(CK_SESSION_HANDLE, CK_BYTE_PTR RandomData, CK_ULONG ulRandomLen) {
    if (RandomData == nullptr && ulRandomLen != 0) return CKR_ARGUMENTS_BAD;
    std::memset(RandomData, 0x5A, ulRandomLen);
    return CKR_OK;
  }
};

}  // namespace

#define PROBE_EXPORT(name, params, args) \
  extern "C" CK_RV name params { return Probe::name args; }
ZEL_CRYPTOKI_STANDARD_FUNCTIONS(PROBE_EXPORT)
#undef PROBE_EXPORT

#ifdef PROBE_TOKEN_VENDOR
// Echo their arguments so that a caller sees each one arrive.
extern "C" CK_RV C_ZelGetKeyObject(CK_SESSION_HANDLE hSession, CK_ULONG ulKeyType,
                                   CK_VOID_PTR pKeyObject, CK_ULONG ulKeyObjectLen,
                                   CK_ULONG_PTR pulResult) {
  if (pulResult == nullptr) return CKR_ARGUMENTS_BAD;
  *pulResult = hSession * 1000000 + ulKeyType * 1000 + ulKeyObjectLen;
  if (pKeyObject != nullptr && ulKeyObjectLen != 0)
    std::memset(pKeyObject, 0xC3, ulKeyObjectLen);
  return CKR_OK;
}

extern "C" CK_RV C_ZelReleaseKeyObject(CK_SESSION_HANDLE hSession, CK_ULONG ulKeyObject) {
  return CKR_VENDOR_DEFINED + hSession * 100 + ulKeyObject;
}
#endif
