/*
 * Appends big-endian integers, raw bytes and strings to a byte vector, and carries such vectors
 * into and out of a MemoryStream, so tests can feed a decoder and compare what an encoder wrote.
 * The appending helpers return the vector they were given, so calls can be nested or chained.
 */
#pragma once
// Builds expected wire bytes by hand, from the documented layout.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/io/MemoryStream.h"

namespace wire {

using Bytes = std::vector<uint8_t>;

inline Bytes& Be32(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 24));
  b.push_back(static_cast<uint8_t>(v >> 16));
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
  return b;
}

inline Bytes& Raw(Bytes& b, std::initializer_list<uint8_t> bytes) {
  b.insert(b.end(), bytes);
  return b;
}

inline Bytes& Raw(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

// The string wire form: length with its NUL, characters, NUL; empty is 0.
inline Bytes& Str(Bytes& b, const std::string& s) {
  // "abc" becomes 00 00 00 04 61 62 63 00, while "" is four zero bytes with no NUL after them.
  if (s.empty()) return Be32(b, 0);
  Be32(b, static_cast<uint32_t>(s.size() + 1));
  Raw(b, s);
  b.push_back(0);
  return b;
}

inline Bytes Of(const UFC::MemoryStream& s) { return Bytes(s.Data(), s.Data() + const_cast<UFC::MemoryStream&>(s).Size()); }

inline UFC::MemoryStream Stream(const Bytes& b) {
  UFC::MemoryStream s(static_cast<int>(b.size()));
  if (!b.empty()) s.Write(b.data(), static_cast<int>(b.size()));
  // Writing leaves the position at the end, so without this a reader would find nothing.
  s.Seek(0, 0);
  return s;
}

inline std::string Hex(const Bytes& b) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (uint8_t c : b) {
    out += d[c >> 4];
    out += d[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace wire
