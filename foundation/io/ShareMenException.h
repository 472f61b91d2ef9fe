#pragma once
#include "foundation/io/Exception.h"

namespace UFC {

// Failures of the shared counter's file mapping, by the counter's own codes.
class ShareMenException : public Exception {
 public:
  explicit ShareMenException(int code);

  static std::string TextOf(int code);
};

}  // namespace UFC
