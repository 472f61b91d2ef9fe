/*
 * Builds a copy of a text fit for a log line, byte by byte; max counts input bytes, so escapes can
 * make the result longer.
 */
#include "foundation/log/PrintableText.h"

namespace UFC {

std::string PrintableText(std::string_view text, size_t max) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string_view shown = text.substr(0, max);
  std::string out;
  out.reserve(shown.size() + 3);
  for (const char c : shown) {
    // Where char is signed, a byte above 0x7F would be negative and count as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == '\\') {
      const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(escaped, sizeof escaped);
    } else {
      out += c;
    }
  }
  if (text.size() > shown.size()) out += "...";
  return out;
}

}  // namespace UFC
