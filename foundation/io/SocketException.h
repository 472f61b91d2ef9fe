#pragma once
#include "foundation/io/Exception.h"

namespace UFC {

class SocketException : public Exception {
 public:
  explicit SocketException(const char* message);
  explicit SocketException(const std::string& message);
  // An errno value (or a Windows Sockets code) turned into the fixed text.
  explicit SocketException(int code);

  static std::string TextOf(int code);
};

}  // namespace UFC
