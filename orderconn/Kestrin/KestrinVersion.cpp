/*
 * Compiles the build's file version into a version resource and packs a file version into one
 * integer. ClientVersion finds its own module, reads that module's fixed version info and leaves
 * the arithmetic to ClientVersionOf, passing null when the read fails.
 */
#include "orderconn/Kestrin/KestrinVersion.h"

#ifndef KESTRIN_FILE_VERSION
#error "KESTRIN_FILE_VERSION (a,b,c,d) comes from the build"
#endif

namespace Kestrin_tlb {

namespace {

const platform::VS_FIXEDFILEINFO kFileVersion = platform::MakeFixedFileInfo(KESTRIN_FILE_VERSION);
const platform::ResourceEntry kVersionResource[] = {
    {platform::RT_VERSION_NAME, platform::VS_VERSION_INFO_NAME,
     reinterpret_cast<const unsigned char*>(&kFileVersion), sizeof kFileVersion},
};
const platform::ModuleResourceTable gVersionTable(kVersionResource, 1);

}  // namespace

int32_t ClientVersionOf(const platform::VS_FIXEDFILEINFO* info) {
  if (info == nullptr) return kUnknownClientVersion;
  const int32_t a = static_cast<int32_t>(info->dwFileVersionMS >> 16);
  const int32_t b = static_cast<int32_t>(info->dwFileVersionMS & 0xFFFF);
  const int32_t d = static_cast<int32_t>(info->dwFileVersionLS & 0xFFFF);
  return 10000 * a + 100 * (b % 100) + d % 100;
}

int32_t ClientVersion() {
  platform::VS_FIXEDFILEINFO info{};
  const platform::ModuleHandle self = platform::ModuleOfAddress(reinterpret_cast<const void*>(&ClientVersion));
  return ClientVersionOf(platform::GetModuleFixedFileInfo(self, &info) ? &info : nullptr);
}

}  // namespace Kestrin_tlb
