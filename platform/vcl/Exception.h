#pragma once
#include <stdexcept>
#include <string>

namespace Vcl {

// The window library's exception class.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

}  // namespace Vcl
