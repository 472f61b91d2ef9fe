/*
 * Keeps a byte stream in one malloc'ed buffer, where size_ bounds what can be read and capacity_
 * what fits without a new allocation. Writing goes through Skip, which makes room and moves the
 * position, and then copies the bytes in. Replacement buffers are allocated before the old one is
 * freed, so a failed allocation throws AllocException and leaves the contents intact.
 */
#include "foundation/io/MemoryStream.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/io/AllocException.h"

namespace UFC {

namespace {

// Adding 7 and clearing the low three bits gives the next multiple of 8: 13 becomes 16, and 16
// stays 16.
int RoundUp8(int n) { return n > INT_MAX - 7 ? INT_MAX - 7 : (n + 7) & ~7; }

// Zero bytes give null, which std::free accepts; the callers skip their copies when there is
// nothing to copy.
unsigned char* Allocate(int bytes) {
  if (bytes <= 0) return nullptr;
  auto* p = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(bytes)));
  if (p == nullptr) throw AllocException();
  return p;
}

}  // namespace

MemoryStream::MemoryStream(int capacity, int size) {
  if (capacity < 0) capacity = 0;
  capacity_ = RoundUp8(capacity);
  buffer_ = Allocate(capacity_);
  // size may make these bytes readable before anything is written, so they must not be left
  // uninitialised.
  if (capacity_ > 0) std::memset(buffer_, 0, static_cast<size_t>(capacity_));
  // A capacity of 10 becomes 16, so a size of 12 is kept while 20 is cut to 16.
  size_ = size < 0 ? 0 : (size > capacity_ ? capacity_ : size);
}

MemoryStream::MemoryStream(const void* bytes, int size) {
  if (size < 0) size = 0;
  capacity_ = RoundUp8(size);
  buffer_ = Allocate(capacity_);
  if (size > 0) std::memcpy(buffer_, bytes, static_cast<size_t>(size));
  size_ = size;
}

// The base copy carries the position over, so the new stream goes on from the same place.
MemoryStream::MemoryStream(const MemoryStream& other) : PStream(other) {
  buffer_ = Allocate(other.capacity_);
  capacity_ = other.capacity_;
  size_ = other.size_;
  if (size_ > 0) std::memcpy(buffer_, other.buffer_, static_cast<size_t>(size_));
}

MemoryStream& MemoryStream::operator=(const MemoryStream& other) {
  if (this == &other) return *this;
  unsigned char* copy = Allocate(other.capacity_);
  if (other.size_ > 0) std::memcpy(copy, other.buffer_, static_cast<size_t>(other.size_));
  std::free(buffer_);
  buffer_ = copy;
  capacity_ = other.capacity_;
  size_ = other.size_;
  position_ = other.position_;
  return *this;
}

MemoryStream::~MemoryStream() { std::free(buffer_); }

void MemoryStream::Grow(int needed) {
  // Small streams grow by a little, large ones double.
  long long n = (static_cast<long long>(needed) + 7) & ~7LL;
  // The tier is picked by the rounded size: 100 becomes 104 + 16 = 120, 600 becomes 728, and 1025
  // becomes 1032 * 2 = 2064.
  if (n < 513) {
    n += 16;
  } else if (n < 1025) {
    n += 128;
  } else {
    n *= 2;
  }
  if (n > INT_MAX) n = needed;  // at the limit: exactly what is needed
  unsigned char* bigger = Allocate(static_cast<int>(n));
  if (size_ > 0) std::memcpy(bigger, buffer_, static_cast<size_t>(size_));
  std::free(buffer_);
  buffer_ = bigger;
  capacity_ = static_cast<int>(n);
}

int MemoryStream::Read(void* buffer, int count) {
  if (count <= 0 || buffer == nullptr) return 0;
  const int available = size_ - position_;
  const int n = count < available ? count : available;
  if (n <= 0) return 0;
  std::memcpy(buffer, buffer_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

void MemoryStream::Reserve(int count) {
  if (count <= 0) return;
  // Written as a subtraction because position_ + count could overflow; the 7 leaves room for the
  // rounding.
  if (count > INT_MAX - 7 - position_) throw AllocException();
  const int end = position_ + count;
  if (end <= capacity_) return;
  // Rounds up only, without the slack that Grow adds, as the caller has said how much is coming.
  // Size and position stay as they are.
  const int n = RoundUp8(end);
  unsigned char* bigger = Allocate(n);
  if (size_ > 0) std::memcpy(bigger, buffer_, static_cast<size_t>(size_));
  std::free(buffer_);
  buffer_ = bigger;
  capacity_ = n;
}

int MemoryStream::Skip(int count) {
  if (count <= 0) return 0;
  if (count > INT_MAX - position_) throw AllocException();
  const int end = position_ + count;
  if (end > capacity_) Grow(end);
  // Moving inside the existing data keeps the size. With size 10, skipping 4 from position 8
  // extends it to 12, but from position 2 it stays 10.
  if (end > size_) size_ = end;
  position_ = end;
  return count;
}

void MemoryStream::Assign(const void* bytes, int size) {
  if (size < 0) size = 0;
  if (size > capacity_) {
    // The old bytes are about to be replaced, so they are not copied over.
    unsigned char* fresh = Allocate(RoundUp8(size));
    std::free(buffer_);
    buffer_ = fresh;
    capacity_ = RoundUp8(size);
  }
  if (size > 0) std::memcpy(buffer_, bytes, static_cast<size_t>(size));
  size_ = size;
  position_ = 0;
}

int MemoryStream::Write(const void* buffer, int count) {
  if (count <= 0 || buffer == nullptr) return 0;
  // Skip moves the position and may replace the buffer, so the start is saved as an index and not
  // as a pointer.
  const int at = position_;
  Skip(count);
  std::memcpy(buffer_ + at, buffer, static_cast<size_t>(count));
  return count;
}

int MemoryStream::Seek(int offset, int origin) {
  // Wider than int so that adding the offset cannot overflow before the clamp below.
  long long target = position_;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<long long>(position_) + offset; break;
    case 2:
      // From the end only backward moves count: with size 10, -3 leads to 7, while a positive
      // offset leaves the position unchanged.
      if (offset <= 0) target = static_cast<long long>(size_) + offset;
      break;
    default: break;
  }
  if (target < 0) target = 0;
  if (target > size_) target = size_;
  position_ = static_cast<int>(target);
  return position_;
}

}  // namespace UFC
