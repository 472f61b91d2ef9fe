#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/text/AnsiString.h"

namespace UFC {

// Bytes that came from the bus, a file or a peer, made safe for one log
// line: control characters (below 0x20, and 0x7F) and the backslash written
// as \xNN, so that nothing received can end a line, forge another or drive a
// terminal. Bytes above 0x7F stay: texts are in the ANSI code page. Cut after
// max bytes, marked by "...".
std::string PrintableText(std::string_view text, size_t max = std::string_view::npos);
inline std::string PrintableText(const AnsiString& text, size_t max = std::string_view::npos) {
  return PrintableText(std::string_view(SafeStr(text), static_cast<size_t>(text.Length())), max);
}
inline std::string PrintableText(const char* text, size_t max = std::string_view::npos) {
  return PrintableText(std::string_view(SafeStr(text)), max);
}

}  // namespace UFC
