#pragma once
// Bytes that came from the bus, a file or a peer, made safe for a log line.
#include <cstddef>
#include <string>
#include <string_view>

namespace UFC {

// Control characters (below 0x20, and 0x7F) and the backslash become "\xNN"
// (upper-case hex), so that a line end or an escape sequence in a name can
// neither forge a log line nor pass for an escape of ours. Bytes above 0x7F
// stay: names may be in the system's ANSI code page. At most `max` bytes of
// the text are shown, then "...".
std::string EscapeControl(std::string_view text, size_t max = std::string_view::npos);

}  // namespace UFC
