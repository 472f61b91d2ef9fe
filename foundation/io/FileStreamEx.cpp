#include "foundation/io/FileStreamEx.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "foundation/io/FileException.h"
#include "platform/core/CheckedFile.h"

namespace UFC {

namespace {

constexpr mode_t kNewFileMode = 0644;

// The open flags of an fopen mode ("r", "w", "a", each with "+" and "b").
bool FlagsOfMode(const char* mode, int& flags) {
  const bool update = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r':
      flags = update ? O_RDWR : O_RDONLY;
      return true;
    case 'w':
      flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      return true;
    case 'a':
      flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      return true;
    default:
      return false;
  }
}

}  // namespace

FileStreamEx::FileStreamEx(const char* path, const char* mode, int flush) : flush_(flush) {
  const std::string failed = std::string("File Exception: Open file ") + SafeStr(path) + " failed";
  int flags = 0;
  if (path == nullptr || mode == nullptr || !FlagsOfMode(mode, flags)) throw FileException(failed + ".");
  // The path comes from a caller: never through a link, never waiting on a
  // FIFO or device, and only a regular file of ours that nobody else may
  // write (a refused one keeps its bytes). A new one is made so, whatever
  // the umask.
  platform::FileRule rule;
  rule.ownedByUser = true;
  rule.notWritableByOthers = true;
  const platform::CheckedFile file = platform::OpenCheckedFile(path, flags, kNewFileMode, rule);
  if (file.fd < 0) {
    if (file.refusal == platform::FileRefusal::Failed) throw FileException(failed + ".");
    throw FileException(failed + ": it " + platform::FileRefusalText(file.refusal) + ".");
  }
  file_ = ::fdopen(file.fd, mode);
  if (file_ == nullptr) {
    ::close(file.fd);
    throw FileException(failed + ".");
  }
  path_ = path;
}

FileStreamEx::~FileStreamEx() {
  if (file_ != nullptr) std::fclose(file_);
}

int FileStreamEx::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  if (std::fread(buffer, static_cast<size_t>(count), 1, file_) != 1) return 0;
  Advance(count);
  return count;
}

int FileStreamEx::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  if (std::fwrite(buffer, static_cast<size_t>(count), 1, file_) != 1) return 0;
  if (flush_ == 1) std::fflush(file_);
  Advance(count);
  return count;
}

int FileStreamEx::Seek(int offset, int origin) {
  const int whence = origin == 0 ? SEEK_SET : (origin == 1 ? SEEK_CUR : SEEK_END);
  if (std::fseek(file_, offset, whence) != 0) throw FileException("File Exception: seek file failed.");
  position_ = ClampPosition(std::ftell(file_));
  return position_;
}

int FileStreamEx::Size() {
  const long current = std::ftell(file_);
  std::fseek(file_, 0, SEEK_END);
  const long end = std::ftell(file_);
  std::fseek(file_, current < 0 ? 0 : current, SEEK_SET);
  return end < 0 ? -1 : ClampPosition(end);
}

void FileStreamEx::Flush() { std::fflush(file_); }

}  // namespace UFC
