/*
 * Converts 32-bit integers between host order and big-endian bytes. The class keeps wire bytes and
 * swaps only in Set and Value, while its stream methods pass them on untouched. The free codecs do
 * the same at a caller's address.
 */
#include "foundation/system/NetInt32.h"

#include <cstring>

#include "foundation/io/PStream.h"
#include "foundation/system/Startup.h"

namespace UFC {

namespace {

// Copies 4 bytes, reversed when the start-up found a little-endian host.
void CopyWireOrder(unsigned char* to, const unsigned char* from) {
  if (IsLittleEndian()) {
    to[0] = from[3];
    to[1] = from[2];
    to[2] = from[1];
    to[3] = from[0];
  } else {
    std::memcpy(to, from, 4);
  }
}

}  // namespace

void NetInt32::Set(int32_t value) {
  unsigned char host[4];
  std::memcpy(host, &value, 4);
  CopyWireOrder(bytes_, host);
}

int32_t NetInt32::Value() const { return DecodeInt32(bytes_); }

int NetInt32::ReadFrom(PStream& stream) {
  unsigned char wire[4];
  const int n = stream.Read(wire, 4);
  if (n == 4) std::memcpy(bytes_, wire, 4);
  return n;
}

int NetInt32::WriteTo(PStream& stream) const { return stream.Write(bytes_, 4); }

// Needs 4 readable bytes but no alignment, because they are copied out one by one or by memcpy. 00
// 00 01 00 gives 256.
int32_t DecodeInt32(const void* source) {
  unsigned char host[4];
  CopyWireOrder(host, static_cast<const unsigned char*>(source));
  int32_t value;
  std::memcpy(&value, host, 4);
  return value;
}

void EncodeInt32(void* destination, int32_t value) {
  unsigned char host[4];
  std::memcpy(host, &value, 4);
  CopyWireOrder(static_cast<unsigned char*>(destination), host);
}

}  // namespace UFC
