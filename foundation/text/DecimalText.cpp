#include "foundation/text/DecimalText.h"

#include <cstdint>

namespace UFC {

char* PutDecimal(char* out, int value, int width, bool zeros) {
  // Digits from the right into a scratch; the magnitude as unsigned, so that
  // INT_MIN has one too.
  char digits[kMaxDecimalChars];
  int count = 0;
  const bool negative = value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int pad = width - count - (negative ? 1 : 0);
  if (!zeros)
    for (; pad > 0; --pad) *out++ = ' ';
  if (negative) *out++ = '-';
  for (; pad > 0; --pad) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

}  // namespace UFC
