#pragma once
#include <QString>
#include <string>

namespace Vcl {

// 8-bit text of the process-wide ANSI code page (950 by default) to UTF-16
// and back. Bytes that do not decode become U+FFFD; characters the code
// page lacks become "?".
QString AnsiToUnicode(const std::string& text);
std::string UnicodeToAnsi(const QString& text);

}  // namespace Vcl
