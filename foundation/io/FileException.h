/*
 * A separate type lets callers catch file failures apart from others.
 */
#pragma once
#include "foundation/io/Exception.h"

namespace UFC {

class FileException : public Exception {
 public:
  explicit FileException(const char* message);
  explicit FileException(const std::string& message);
};

}  // namespace UFC
