#pragma once
#include <cstdint>

namespace UFC {

class PStream;

// One 32-bit integer held in wire order (most significant byte first).
class NetInt32 {
 public:
  NetInt32() = default;
  explicit NetInt32(int32_t value) { Set(value); }

  void Set(int32_t value);
  int32_t Value() const;
  // 4 bytes from / to a stream; ReadFrom returns the bytes read and keeps
  // the old value unless all 4 arrived.
  int ReadFrom(PStream& stream);
  int WriteTo(PStream& stream) const;

  const unsigned char* Bytes() const { return bytes_; }

 private:
  unsigned char bytes_[4] = {0, 0, 0, 0};
};

namespace internal {
extern int g_swapBytes;  // decided at start-up (Startup.cpp)
}  // namespace internal

// Inline forms of the codecs below for the encoders' inner loops: the same
// start-up decision, without a call per integer.
inline void StoreWire32(unsigned char* to, uint32_t value) {
  if (internal::g_swapBytes) value = __builtin_bswap32(value);
  __builtin_memcpy(to, &value, 4);
}
inline uint32_t LoadWire32(const unsigned char* from) {
  uint32_t value;
  __builtin_memcpy(&value, from, 4);
  return internal::g_swapBytes ? __builtin_bswap32(value) : value;
}
inline void StoreWire64(unsigned char* to, uint64_t value) {
  if (internal::g_swapBytes) value = __builtin_bswap64(value);
  __builtin_memcpy(to, &value, 8);
}
inline uint64_t LoadWire64(const unsigned char* from) {
  uint64_t value;
  __builtin_memcpy(&value, from, 8);
  return internal::g_swapBytes ? __builtin_bswap64(value) : value;
}

// The host integer of 4 big-endian bytes at an address.
int32_t DecodeInt32(const void* source);
// Writes a host integer as 4 big-endian bytes at an address.
void EncodeInt32(void* destination, int32_t value);

}  // namespace UFC
