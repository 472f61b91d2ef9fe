#pragma once
#include "foundation/text/AnsiString.h"
#include "foundation/io/PStream.h"
#include "platform/core/FileFlags.h"

namespace UFC {

// Stream over a low-level file handle (open/read/write/lseek).
class FileStream : public PStream {
 public:
  // Raises FileException "File Exception: Open file <path> failed.".
  FileStream(const char* path, int flags, int mode = 0644);
  // Takes over an open descriptor (closed with the stream); path is for messages.
  FileStream(int fd, const char* path);
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream() override;

  // Raise FileException on an error; Read gives 0 at the end of the file.
  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;
  // -1 on failure, which also becomes the position.
  int Seek(int offset, int origin) override;
  int Size() override;
  // Flushes the file to the disk.
  void Commit();
  // Empties the file and goes to its start; raises FileException on failure.
  void Truncate();
  // Writes count bytes at the end of the file, whole or not at all: what a
  // failed write (a full disk) left of them is cut off again, so records
  // appended later stay readable. Raises FileException on failure.
  int Append(const void* buffer, int count);
  // Closes the handle now, raising FileException when the system reports a
  // failure (a write that could not be completed may only show here).
  void Close();

  const AnsiString& Path() const { return path_; }
  int Handle() const { return fd_; }

 private:
  int fd_ = -1;
  AnsiString path_;
};

}  // namespace UFC
