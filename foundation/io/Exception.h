#pragma once
#include <stdexcept>
#include <string>

namespace UFC {

// Base of every foundation failure; thrown by value, caught by reference.
class Exception : public std::logic_error {
 public:
  // A null text gives an empty message (the empty AnsiString's pointer is null).
  explicit Exception(const char* message);
  explicit Exception(const std::string& message);
  ~Exception() override;
};

}  // namespace UFC
