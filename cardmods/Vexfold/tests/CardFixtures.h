#pragma once
// Shared helpers of the card library's tests: DER-shaped certificate bytes
// and the exact card commands of a file read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Result codes compare as hexadecimal text, so a failure shows both codes
// the way the card documentation writes them.
#define EXPECT_CODE(expected, actual) EXPECT_EQ(cardtest::Hex(expected), cardtest::Hex(actual))

namespace cardtest {

using Bytes = std::vector<unsigned char>;

inline std::string Hex(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(code));
  return text;
}

// A SEQUENCE whose header and content are `total` bytes together, with a
// recognisable content pattern; padding bytes follow when asked.
inline Bytes DerOfTotal(size_t total, size_t padding = 0) {
  Bytes der;
  if (total < 2) {
    der.assign(total, 0x30);
  } else if (total - 2 < 0x80) {
    der = {0x30, static_cast<unsigned char>(total - 2)};
  } else if (total - 3 < 0x100) {
    der = {0x30, 0x81, static_cast<unsigned char>(total - 3)};
  } else {
    const size_t content = total - 4;
    der = {0x30, 0x82, static_cast<unsigned char>(content >> 8),
           static_cast<unsigned char>(content & 0xFF)};
  }
  for (size_t i = der.size(); i < total; ++i) der.push_back(static_cast<unsigned char>(i * 7 + 1));
  der.insert(der.end(), padding, 0x00);
  return der;
}

inline const Bytes kSelectPkcs15 = {0x00, 0xA4, 0x04, 0x0C, 0x0C, 0xA0, 0x00, 0x00, 0x00,
                                    0x63, 0x50, 0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};

inline Bytes SelectFile(uint16_t id) {
  return {0x00, 0xA4, 0x00, 0x00, 0x02, static_cast<unsigned char>(id >> 8),
          static_cast<unsigned char>(id & 0xFF)};
}

inline Bytes ReadBinary(size_t offset, unsigned char le) {
  return {0x00, 0xB0, static_cast<unsigned char>(offset >> 8),
          static_cast<unsigned char>(offset & 0xFF), le};
}

// The commands that read a card file of `size` bytes, after the selections.
inline std::vector<Bytes> ReadCommandsFor(size_t size) {
  if (size < 253) return {ReadBinary(0, 0)};
  std::vector<Bytes> reads;
  size_t offset = 0;
  for (; size - offset >= 253; offset += 252) reads.push_back(ReadBinary(offset, 252));
  reads.push_back(ReadBinary(offset, static_cast<unsigned char>(size - offset)));
  return reads;
}

}  // namespace cardtest
