/*
 * Copies a module's version resource into the caller's structure, writing there only after the
 * size and signature checks have passed, so a false return leaves it unchanged.
 */
#include "platform/core/VersionInfo.h"

#include <cstring>

namespace platform {

bool GetModuleFixedFileInfo(ModuleHandle module, VS_FIXEDFILEINFO* info) {
  if (module == nullptr || info == nullptr) return false;
  const ResourceEntry* r = FindModuleResource(module, VS_VERSION_INFO_NAME, RT_VERSION_NAME);
  if (r == nullptr || r->data == nullptr || r->size < sizeof(VS_FIXEDFILEINFO)) return false;
  VS_FIXEDFILEINFO v;
  std::memcpy(&v, r->data, sizeof v);  // the bytes carry no alignment promise
  if (v.dwSignature != VS_FFI_SIGNATURE) return false;
  *info = v;
  return true;
}

}  // namespace platform
