#pragma once
#include "foundation/io/Exception.h"

namespace UFC {

// A thread that could not be created or given its priority.
class ThreadException : public Exception {
 public:
  // An errno value (or the Windows error number) turned into the fixed text.
  explicit ThreadException(int code);

  static std::string TextOf(int code);
};

}  // namespace UFC
