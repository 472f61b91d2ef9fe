#pragma once
// UTF-8 <-> UTF-16 for the names and paths that cross the COM layer (ProgIDs,
// registry text, file paths). The system's 8-bit text in the ANSI code page
// is converted elsewhere.
#include "platform/com/ComTypes.h"

#include <string>
#include <string_view>

namespace platform {

// Malformed input becomes U+FFFD; never reads past the input.
std::u16string Utf16FromUtf8(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf8FromUtf16(std::u16string_view utf16);
// A null pointer is the empty text.
inline std::string Utf8FromUtf16(LPCOLESTR text) {
  return text ? Utf8FromUtf16(std::u16string_view(text)) : std::string();
}

}  // namespace platform
