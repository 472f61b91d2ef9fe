/*
 * Builds a PKCS#11 function table by copying the target module's table and replacing two entries,
 * then hands it out through C_GetFunctionList. Calls to the other entries go straight to the
 * target, while the two replacements reach it through g_target. That pointer is set by the first
 * C_GetFunctionList, which must therefore succeed before either replacement runs.
 */
#include "testing/tolcard-softhsm/TolcardForward.h"

#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <vector>

namespace {

CK_FUNCTION_LIST* g_target = nullptr;
CK_FUNCTION_LIST g_forward;

CK_RV ForwardGetInfo(CK_INFO* info) {
  const CK_RV rv = g_target->C_GetInfo(info);
  if (rv == CKR_OK) info->libraryVersion = {3, 1};
  return rv;
}

// Only initialised tokens count as present: SoftHSM2 always offers one spare
// token waiting for C_InitToken, which no card reader would show.
CK_RV ForwardGetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID* list, CK_ULONG* count) {
  CK_ULONG all = 0;
  // The first call only asks for the number of slots, the second fills the buffer and updates
  // `all`.
  CK_RV rv = g_target->C_GetSlotList(tokenPresent, nullptr, &all);
  if (rv != CKR_OK) return rv;
  std::vector<CK_SLOT_ID> slots(all);
  rv = g_target->C_GetSlotList(tokenPresent, slots.data(), &all);
  if (rv != CKR_OK) return rv;
  std::vector<CK_SLOT_ID> shown;
  for (CK_ULONG i = 0; i < all; ++i) {
    CK_TOKEN_INFO info{};
    if (g_target->C_GetTokenInfo(slots[i], &info) == CKR_OK &&
        (info.flags & CKF_TOKEN_INITIALIZED) != 0) {
      shown.push_back(slots[i]);
    }
  }
  // Sizes are those after filtering: with two slots and one initialised token, a null list gets
  // count 1. A short buffer also gets the needed count, so the caller can retry.
  if (list == nullptr) {
    *count = shown.size();
    return CKR_OK;
  }
  if (*count < shown.size()) {
    *count = shown.size();
    return CKR_BUFFER_TOO_SMALL;
  }
  for (size_t i = 0; i < shown.size(); ++i) list[i] = shown[i];
  *count = shown.size();
  return CKR_OK;
}

}  // namespace

const char* TolcardForwardTarget() { return SOFTHSM2_MODULE_PATH; }

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
  if (list == nullptr) return CKR_ARGUMENTS_BAD;
  if (g_target == nullptr) {
    // RTLD_LOCAL keeps the target's symbols, including its own C_GetFunctionList, out of the
    // global scope. The module stays loaded because the copied table points into it.
    void* module = dlopen(SOFTHSM2_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return CKR_GENERAL_ERROR;
    auto getFunctionList =
        reinterpret_cast<CK_C_GetFunctionList>(dlsym(module, "C_GetFunctionList"));
    if (getFunctionList == nullptr || getFunctionList(&g_target) != CKR_OK) return CKR_GENERAL_ERROR;
    g_forward = *g_target;
    g_forward.C_GetInfo = ForwardGetInfo;
    g_forward.C_GetSlotList = ForwardGetSlotList;
  }
  *list = &g_forward;
  return CKR_OK;
}
