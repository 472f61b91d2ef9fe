#include "platform/vcl/AnsiText.h"

#include "platform/core/CodePage.h"

namespace Vcl {

// The process-wide ANSI code page decides, as everywhere else in the system.
QString AnsiToUnicode(const std::string& text) {
  if (text.empty()) return QString();
  const std::u16string wide = platform::AnsiToUtf16(text);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string UnicodeToAnsi(const QString& text) {
  if (text.isEmpty()) return std::string();
  return platform::Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                   static_cast<size_t>(text.size())));
}

}  // namespace Vcl
