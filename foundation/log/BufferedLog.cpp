/*
 * Gathers lines in one heap buffer and hands them to the file in blocks. Write adds a line and its
 * line feed under the lock, first emptying the buffer when the line does not fit and then
 * enlarging it if even the empty buffer is too small. Flush and the destructor send out what
 * remains.
 */
#include "foundation/log/BufferedLog.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/threads/PLockObject.h"

namespace UFC {

BufferedLog::BufferedLog(const char* path, int capacity, int append)
    : file_(new FileStreamEx(path, append == 1 ? "a" : "w", 0)) {
  capacity_ = capacity < kMinCapacity ? kMinCapacity : capacity;
  buffer_ = static_cast<char*>(std::malloc(static_cast<size_t>(capacity_)));
  if (buffer_ == nullptr) {
    // The destructor does not run for a constructor that throws, so the file is released here.
    delete file_;
    throw std::bad_alloc();
  }
}

BufferedLog::~BufferedLog() {
  Flush();
  std::free(buffer_);
  delete file_;
}

// The caller must hold lock_.
void BufferedLog::WriteOutLocked() {
  if (length_ > 0) file_->Write(buffer_, length_);
  file_->Flush();
  length_ = 0;
}

void BufferedLog::Flush() {
  PLockObject guard(lock_);
  if (length_ > 0) WriteOutLocked();
}

void BufferedLog::Write(const char* line, int length) {
  if (line == nullptr || length < 0) return;
  PLockObject guard(lock_);
  // The line feed needs a byte too: with capacity 64 and 40 bytes held, 23 more fit exactly and 24
  // force a write-out.
  if (static_cast<long long>(length_) + length >= capacity_) WriteOutLocked();
  if (length + 1 > capacity_) {
    long long grown = 2LL * length;
    if (grown > 0x7FFFFFFF) grown = static_cast<long long>(length) + 1;
    char* bigger = static_cast<char*>(std::malloc(static_cast<size_t>(grown)));
    if (bigger == nullptr) return;  // the line is lost, the log stays usable
    // A line this long has also met the condition above, so the old buffer is already written out
    // and nothing needs copying.
    std::free(buffer_);
    buffer_ = bigger;
    capacity_ = static_cast<int>(grown);
  }
  std::memcpy(buffer_ + length_, line, static_cast<size_t>(length));
  buffer_[length_ + length] = '\n';
  length_ += length + 1;
}

void BufferedLog::Write(const AnsiString& line) { Write(SafeStr(line), line.Length()); }

void BufferedLog::Write(const char* line) {
  if (line != nullptr) Write(line, static_cast<int>(std::strlen(line)));
}

int BufferedLog::Capacity() {
  PLockObject guard(lock_);
  return capacity_;
}

int BufferedLog::Length() {
  PLockObject guard(lock_);
  return length_;
}

}  // namespace UFC
