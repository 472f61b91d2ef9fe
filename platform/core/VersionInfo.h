#pragma once
// A module's version resource: the fixed file information that Windows keeps
// in a VS_VERSIONINFO resource (type RT_VERSION, "#16", name "#1"). Here the
// module carries the structure itself as that resource.
#include "platform/core/Resources.h"

#include <cstdint>

namespace platform {

inline constexpr uint32_t VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr uint32_t VS_FFI_STRUCVERSION = 0x00010000;
inline constexpr const char* RT_VERSION_NAME = "#16";
inline constexpr const char* VS_VERSION_INFO_NAME = "#1";

struct VS_FIXEDFILEINFO {
  uint32_t dwSignature;
  uint32_t dwStrucVersion;
  uint32_t dwFileVersionMS;  // major << 16 | minor
  uint32_t dwFileVersionLS;  // build << 16 | revision
  uint32_t dwProductVersionMS;
  uint32_t dwProductVersionLS;
  uint32_t dwFileFlagsMask;
  uint32_t dwFileFlags;
  uint32_t dwFileOS;
  uint32_t dwFileType;
  uint32_t dwFileSubtype;
  uint32_t dwFileDateMS;
  uint32_t dwFileDateLS;
};

// The fixed file information of a file version a.b.c.d (product version the same).
constexpr VS_FIXEDFILEINFO MakeFixedFileInfo(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  const uint32_t ms = static_cast<uint32_t>(a) << 16 | b;
  const uint32_t ls = static_cast<uint32_t>(c) << 16 | d;
  return VS_FIXEDFILEINFO{VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, ms, ls, ms, ls, 0x3F, 0, 0x40004, 2, 0, 0, 0};
}

// Reads the module's fixed file information; false when the module has no
// version resource or the resource is too short or not signed as one.
bool GetModuleFixedFileInfo(ModuleHandle module, VS_FIXEDFILEINFO* info);

}  // namespace platform
