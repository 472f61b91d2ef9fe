#pragma once
#include <cstdio>

#include "foundation/text/AnsiString.h"
#include "foundation/io/PStream.h"

namespace UFC {

// Stream over a buffered run-time library stream (the log file).
class FileStreamEx : public PStream {
 public:
  // mode as for fopen ("a+", "w"); flush 1 flushes after every write. Only a
  // regular file reached without a link, owned by this user and writable by
  // nobody else is opened (a new one is made 0644), and opening never waits.
  // Raises FileException "File Exception: Open file <path> failed.", with
  // the reason before the point when the file was refused.
  FileStreamEx(const char* path, const char* mode, int flush = 0);
  FileStreamEx(const FileStreamEx&) = delete;
  FileStreamEx& operator=(const FileStreamEx&) = delete;
  ~FileStreamEx() override;

  // Whole blocks: count when the block went through, else 0.
  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;
  // Raises FileException "File Exception: seek file failed.".
  int Seek(int offset, int origin) override;
  int Size() override;
  void Flush();

  const AnsiString& Path() const { return path_; }

 private:
  FILE* file_ = nullptr;
  AnsiString path_;
  int flush_ = 0;
};

}  // namespace UFC
