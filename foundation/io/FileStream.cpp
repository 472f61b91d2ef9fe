/*
 * Streams bytes straight through a POSIX descriptor, without a buffer of its own. Reads, writes
 * and seeks move the kernel's file offset and keep position_ in step, clamped to 32 bits. The
 * stream owns the descriptor from construction until Close or the destructor, and most failures
 * surface as FileException.
 */
#include "foundation/io/FileStream.h"

#include <unistd.h>

#include <cerrno>

#include "foundation/io/FileException.h"

namespace UFC {

FileStream::FileStream(const char* path, int flags, int mode) {
  fd_ = path != nullptr ? ::open(path, flags | O_CLOEXEC, mode) : -1;
  if (fd_ < 0) {
    throw FileException(std::string("File Exception: Open file ") + SafeStr(path) + " failed.");
  }
  path_ = path;
}

FileStream::FileStream(int fd, const char* path) : fd_(fd), path_(SafeStr(path)) {}

// Cannot report a failing close; call Close first where that matters.
FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int FileStream::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  ssize_t n;
  // A signal may interrupt the call before any byte arrives, so it is simply repeated. A result
  // shorter than count is returned as it is.
  do {
    n = ::read(fd_, buffer, static_cast<size_t>(count));
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw FileException("File Exception: Read file failed.");
  Advance(static_cast<int>(n));
  return static_cast<int>(n);
}

int FileStream::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  const char* p = static_cast<const char*>(buffer);
  int done = 0;
  // The system may take only part of the data: if 4 of 10 bytes go through, the next call sends
  // the remaining 6 from p + 4.
  while (done < count) {
    const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileException("File Exception: Write file failed.");
    }
    done += static_cast<int>(n);
  }
  Advance(done);
  return done;
}

int FileStream::Seek(int offset, int origin) {
  // An origin other than 0 or 1 counts as the end.
  const int whence = origin == 0 ? SEEK_SET : (origin == 1 ? SEEK_CUR : SEEK_END);
  const off_t at = ::lseek(fd_, offset, whence);
  position_ = at < 0 ? -1 : ClampPosition(at);
  return position_;
}

int FileStream::Size() {
  // Back to the real offset, which a clamped position_ may not tell.
  const off_t current = ::lseek(fd_, 0, SEEK_CUR);
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  ::lseek(fd_, current < 0 ? 0 : current, SEEK_SET);
  return end < 0 ? -1 : ClampPosition(end);
}

void FileStream::Commit() { ::fsync(fd_); }

void FileStream::Truncate() {
  if (::ftruncate(fd_, 0) != 0) {
    throw FileException(std::string("File Exception: Truncate file ") + SafeStr(path_) + " failed.");
  }
  // ftruncate leaves the offset where it was, so a later write would otherwise leave a gap of
  // zeros at the start.
  Seek(0, 0);
}

int FileStream::Append(const void* buffer, int count) {
  // Kept as off_t, not clamped, because the rollback below must cut at the exact old end even
  // beyond 2 GiB.
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) throw FileException("File Exception: Write file failed.");
  position_ = ClampPosition(end);
  try {
    return Write(buffer, count);
  } catch (const FileException&) {
    // Shrinking needs no room on the disk.
    if (::ftruncate(fd_, end) == 0) position_ = ClampPosition(::lseek(fd_, end, SEEK_SET));
    throw;
  }
}

void FileStream::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;  // never closed twice, even when close reports a failure
  if (::close(fd) != 0 && errno != EINTR) {
    throw FileException(std::string("File Exception: Close file ") + SafeStr(path_) + " failed.");
  }
}

}  // namespace UFC
