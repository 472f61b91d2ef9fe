#pragma once
#include "foundation/io/FileStreamEx.h"
#include "foundation/log/LogObject.h"
#include "foundation/threads/PCriticalSection.h"

namespace UFC {

// Collects lines in memory and appends them to a text file when the buffer
// fills, on Flush and on destruction.
class BufferedLog : public LogObject {
 public:
  static constexpr int kMinCapacity = 64;

  // append 1 opens with "a", else "w" (truncate). Raises FileException.
  BufferedLog(const char* path, int capacity, int append);
  ~BufferedLog() override;

  void Flush() override;
  void Write(const AnsiString& line) override;
  void Write(const char* line) override;
  void Write(const char* line, int length) override;

  int Capacity();
  int Length();

 private:
  void WriteOutLocked();

  PCriticalSection lock_;
  FileStreamEx* file_;   // owned
  char* buffer_ = nullptr;  // guarded by lock_
  int length_ = 0;          // guarded by lock_
  int capacity_ = 0;        // guarded by lock_
};

}  // namespace UFC
