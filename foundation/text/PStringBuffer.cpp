/*
 * Collects text in a malloc block that grows in steps and always ends in a NUL. The Append forms
 * meet in the counted one, which cuts the text to the room left, reserves space and copies.
 * Reserve never shrinks the block.
 */
#include "foundation/text/PStringBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/text/AnsiString.h"

namespace UFC {

PStringBuffer::PStringBuffer() { Reserve(1); }

PStringBuffer::PStringBuffer(const AnsiString& text) {
  Reserve(text.Length() + 1);
  Append(text);
}

PStringBuffer::~PStringBuffer() { std::free(data_); }

void PStringBuffer::Reserve(int bytes) {
  if (bytes <= capacity_ && data_ != nullptr) return;
  int capacity = capacity_ == 0 ? kStep : capacity_;
  while (capacity < bytes && capacity < kMaxCapacity) capacity += kStep;
  if (capacity > kMaxCapacity) capacity = kMaxCapacity;
  // One byte more than the capacity so that a full buffer keeps its NUL.
  char* bigger = static_cast<char*>(std::malloc(static_cast<size_t>(capacity) + 1));
  // Thrown before the old block is touched, so the collected text survives.
  if (bigger == nullptr) throw std::bad_alloc();
  if (data_ != nullptr) {
    std::memcpy(bigger, data_, static_cast<size_t>(length_) + 1);
  } else {
    bigger[0] = '\0';
  }
  std::free(data_);
  data_ = bigger;
  capacity_ = static_cast<uint16_t>(capacity);
}

PStringBuffer& PStringBuffer::Append(const char* text, int count) {
  if (text == nullptr || count <= 0) return *this;
  int n = static_cast<int>(strnlen(text, static_cast<size_t>(count)));
  if (n > kMaxCapacity - length_) n = kMaxCapacity - length_;  // cut at the ceiling
  if (n <= 0) return *this;
  // The NUL counts towards the request: 127 characters fit in 128 bytes, and one more makes it
  // 256. At the ceiling the request is one past the capacity, and the spare byte takes the NUL.
  Reserve(length_ + n + 1);
  std::memcpy(data_ + length_, text, static_cast<size_t>(n));
  length_ = static_cast<uint16_t>(length_ + n);
  data_[length_] = '\0';
  return *this;
}

PStringBuffer& PStringBuffer::Append(const char* text) {
  if (text == nullptr) return *this;
  const size_t len = std::strlen(text);
  return Append(text, len > static_cast<size_t>(kMaxCapacity) ? kMaxCapacity : static_cast<int>(len));
}

PStringBuffer& PStringBuffer::Append(const AnsiString& text) { return Append(text.c_str(), text.Length()); }

}  // namespace UFC
