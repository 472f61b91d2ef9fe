#include "foundation/log/EscapeControl.h"

namespace UFC {

namespace {

bool NeedsEscape(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '\\'; }

}  // namespace

std::string EscapeControl(std::string_view text, size_t max) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string_view shown = text.substr(0, max);
  // Most texts need no escape: the run before the first byte that does is copied whole.
  size_t plain = 0;
  while (plain < shown.size() && !NeedsEscape(static_cast<unsigned char>(shown[plain]))) ++plain;
  std::string out(shown.substr(0, plain));
  if (plain < shown.size()) out.reserve(shown.size() + 3);
  for (const char c : shown.substr(plain)) {
    const auto byte = static_cast<unsigned char>(c);
    if (NeedsEscape(byte)) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  if (text.size() > shown.size()) out += "...";
  return out;
}

}  // namespace UFC
