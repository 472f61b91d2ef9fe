/*
 * Converts a double between host and wire order by copying its bytes, never its numeric value. Set
 * and Value share one copy routine, since reversing eight bytes twice restores them; the stream
 * methods move the stored wire bytes unchanged.
 */
#include "foundation/system/NetDouble.h"

#include <cstring>

#include "foundation/io/PStream.h"
#include "foundation/system/Startup.h"

namespace UFC {

namespace {

void CopyWireOrder(unsigned char* to, const unsigned char* from) {
  if (IsLittleEndian()) {
    for (int i = 0; i < 8; ++i) to[i] = from[7 - i];
  } else {
    std::memcpy(to, from, 8);
  }
}

}  // namespace

void NetDouble::Set(double value) {
  unsigned char host[8];
  std::memcpy(host, &value, 8);
  CopyWireOrder(bytes_, host);
}

double NetDouble::Value() const {
  unsigned char host[8];
  CopyWireOrder(host, bytes_);
  double value;
  std::memcpy(&value, host, 8);
  return value;
}

int NetDouble::ReadFrom(PStream& stream) {
  unsigned char wire[8];
  const int n = stream.Read(wire, 8);
  // Reached through a local buffer, so a partial read cannot mix old and new bytes.
  if (n == 8) std::memcpy(bytes_, wire, 8);
  return n;
}

int NetDouble::WriteTo(PStream& stream) const { return stream.Write(bytes_, 8); }

}  // namespace UFC
