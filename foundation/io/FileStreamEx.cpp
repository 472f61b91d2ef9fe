#include "foundation/io/FileStreamEx.h"

#include <string>

#include "foundation/io/FileException.h"

namespace UFC {

FileStreamEx::FileStreamEx(const char* path, const char* mode, int flush) : flush_(flush) {
  if (path != nullptr && mode != nullptr) {
    // "e": close on exec, so started programs do not inherit the file.
    const std::string m = std::string(mode) + "e";
    file_ = std::fopen(path, m.c_str());
  }
  if (file_ == nullptr) {
    throw FileException(std::string("File Exception: Open file ") + SafeStr(path) + " failed.");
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
