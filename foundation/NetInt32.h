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

// The host integer of 4 big-endian bytes at an address.
int32_t DecodeInt32(const void* source);
// Writes a host integer as 4 big-endian bytes at an address.
void EncodeInt32(void* destination, int32_t value);

}  // namespace UFC
