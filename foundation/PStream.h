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
  int position_ = 0;
};

}  // namespace UFC
