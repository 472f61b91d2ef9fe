#pragma once
// Bytes that came from the bus, a file or a peer, made safe for a log line.
#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/log/Log.h"
#include "foundation/text/AnsiString.h"

namespace UFC {

// Control characters (below 0x20, and 0x7F) and the backslash become "\xNN"
// (upper-case hex), so that a line end or an escape sequence in a name can
// neither forge a log line nor pass for an escape of ours. Bytes above 0x7F
// stay: names may be in the system's ANSI code page. At most `max` bytes of
// the text are shown, then "...".
std::string EscapeControl(std::string_view text, size_t max = std::string_view::npos);
// The same for an 8-bit text, every byte of it (a NUL included), and for a
// C string (null: the empty text).
inline std::string EscapeControl(const AnsiString& text, size_t max = std::string_view::npos) {
  return EscapeControl(std::string_view(SafeStr(text), static_cast<size_t>(text.Length())), max);
}
inline std::string EscapeControl(const char* text, size_t max = std::string_view::npos) {
  return EscapeControl(std::string_view(SafeStr(text)), max);
}
// For an argument of WriteDebugLog: the escaped text, or nothing while debug
// lines are off (none is written then), so that a report's road copies
// nothing for a line nobody sees.
template <class Text>
std::string EscapeForDebugLog(const Text& text) {
  return IsDebugLogEnabled() ? EscapeControl(text) : std::string();
}

}  // namespace UFC
