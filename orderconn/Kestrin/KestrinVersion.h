#pragma once
// The client version number that Logon sends: taken from the file version
// compiled into the loaded Kestrin library.
#include "platform/core/VersionInfo.h"

#include <cstdint>

namespace Kestrin_tlb {

// The number when the version cannot be read.
inline constexpr int32_t kUnknownClientVersion = 20000;

// 10000 × a + 100 × (b mod 100) + (d mod 100) of file version a.b.c.d;
// kUnknownClientVersion for a null info.
int32_t ClientVersionOf(const platform::VS_FIXEDFILEINFO* info);

// From the version resource of the library that holds this code, found by
// its address (never by a search for its file name).
int32_t ClientVersion();

}  // namespace Kestrin_tlb
