#pragma once

namespace UFC {

// A byte stream: read, write, seek (origin 0 start, 1 current, 2 end), size.
class PStream {
 public:
  PStream() = default;
  virtual ~PStream();

  virtual int Read(void* buffer, int count) = 0;
  virtual int Write(const void* buffer, int count) = 0;
  virtual int Seek(int offset, int origin) = 0;
  virtual int Size() = 0;

  int Position() const { return position_; }

 protected:
  // Positions are 32-bit as the interface has them; beyond 2 GiB they stay
  // at the largest value while the file itself goes on being streamed.
  static int ClampPosition(long long at) { return at > 0x7fffffff ? 0x7fffffff : static_cast<int>(at); }
  void Advance(int count) { position_ = ClampPosition(static_cast<long long>(position_) + count); }

  int position_ = 0;
};

}  // namespace UFC
