#pragma once
#include "foundation/text/AnsiString.h"

namespace UFC {

// A sink for log lines; installed with SetLogObject.
class LogObject {
 public:
  virtual ~LogObject() = default;
  virtual void Flush() = 0;
  virtual void Write(const AnsiString& line) = 0;
  virtual void Write(const char* line) = 0;
  virtual void Write(const char* line, int length) = 0;
};

}  // namespace UFC
