#pragma once
#include "foundation/io/PStream.h"

namespace UFC {

// A growable in-memory stream; every frame and tree is encoded and decoded
// in one. The position never passes the size.
class MemoryStream : public PStream {
 public:
  // The capacity is rounded up to a multiple of 8. Give the size equal to
  // the capacity to fill the buffer through Data before reading it.
  explicit MemoryStream(int capacity = 0, int size = 0);
  // A stream of exactly these bytes, positioned at the start.
  MemoryStream(const void* bytes, int size);
  MemoryStream(const MemoryStream& other);
  MemoryStream& operator=(const MemoryStream& other);
  ~MemoryStream() override;

  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;
  int Seek(int offset, int origin) override;
  int Size() override { return size_; }

  // Makes room for count more bytes past the position, so that writes up to
  // there need no further allocation.
  void Reserve(int count);
  // Reserves count bytes at the position (left as they were) and moves past them.
  int Skip(int count);
  // Holds exactly these bytes from now on, positioned at the start; the
  // buffer is kept when it is large enough.
  void Assign(const void* bytes, int size);

  unsigned char* Data() { return buffer_; }
  const unsigned char* Data() const { return buffer_; }
  int Capacity() const { return capacity_; }

 private:
  void Grow(int needed);

  int capacity_ = 0;
  int size_ = 0;
  unsigned char* buffer_ = nullptr;
};

}  // namespace UFC
