#pragma once

namespace UFC {

class PStream;

// One IEEE 754 double held in wire order (most significant byte first).
class NetDouble {
 public:
  NetDouble() = default;
  explicit NetDouble(double value) { Set(value); }

  void Set(double value);
  double Value() const;
  // 8 bytes from / to a stream; ReadFrom returns the bytes read and keeps
  // the old value unless all 8 arrived.
  int ReadFrom(PStream& stream);
  int WriteTo(PStream& stream) const;

  const unsigned char* Bytes() const { return bytes_; }

 private:
  unsigned char bytes_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

}  // namespace UFC
