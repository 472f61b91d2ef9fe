/*
 * Writes an int as padded decimal text straight into the caller's buffer.
 */
#include "foundation/text/DecimalText.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace UFC {

char* PutDecimal(char* out, int value, int width, bool zeros) {
  // The magnitude as unsigned, so that INT_MIN has one too.
  const bool negative = value < 0;
  // Unsigned negation is defined for INT_MIN and gives 2147483648.
  const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char digits[kMaxDecimalChars];
  const int count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  // For -42 in width 6, pad is 3, giving "-00042" or "   -42".
  int pad = width - count - (negative ? 1 : 0);
  if (!zeros)
    for (; pad > 0; --pad) *out++ = ' ';
  if (negative) *out++ = '-';
  for (; pad > 0; --pad) *out++ = '0';
  std::memcpy(out, digits, static_cast<size_t>(count));
  return out + count;
}

}  // namespace UFC
